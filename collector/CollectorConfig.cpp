/*
 * Reads the collector's TOML configuration into a TCollectorConfig. ReadCollectorConfig reads at
 * most 1 MiB of the file and passes the text to ParseCollectorConfig, which parses it with toml++
 * and walks the optional [history] and [metrics] tables and the required [[system]] array. A
 * TReader holds the file name and turns every problem into an ECollectorConfig whose message
 * starts with "file:line:" when a line is known. Reading stops at the first problem, since each
 * check throws. Every table is checked for unknown keys before its values are read, and password
 * files are read at parse time, relative to the configuration's folder.
 */
#include "collector/CollectorConfig.h"
#include "core/PortMessageKindNames.h"

#include "platform/AsciiText.h"
#include "platform/CommandLine.h"

#include <toml++/toml.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>

namespace tessaline {

namespace {

// Larger than any real list of systems; a larger file is refused unread.
constexpr std::streamsize MaxConfigBytes = 1 << 20;
// A password is one line; anything longer is not read into memory.
constexpr std::streamsize MaxPasswordBytes = 4096;

// Holds only the file name, and every check is const and throws, so one reader is shared by all
// the table readers below.
class TReader {
public:
    explicit TReader(const std::string& File) : FFile(File) {}

    // A line of 0 or less means no position is known, as for an unreadable file or a missing
    // [[system]], and gives "file: reason" instead of "file:line: reason".
    [[noreturn]] void Fail(int Line, const std::string& Reason) const {
        throw ECollectorConfig(Line > 0 ? Format("%s:%d: %s", FFile, Line, Reason)
                                        : Format("%s: %s", FFile, Reason));
    }
    [[noreturn]] void Fail(const toml::node& Node, const std::string& Reason) const {
        Fail(LineOf(Node), Reason);
    }
    // toml++ counts lines from 1, and a node without a recorded source gives 0, which Fail prints
    // without a line.
    static int LineOf(const toml::node& Node) { return static_cast<int>(Node.source().begin.line); }

    // Refuses a key the table may not hold.
    void OnlyKeys(const toml::table& Table, std::initializer_list<const char*> Known,
                  const char* Where) const {
        // Each key is compared with every known name, and the first unknown key fails at its own
        // line. Where is appended as given, so callers pass a leading space, or an empty string
        // for the root.
        for (const auto& [Key, Node] : Table) {
            bool Found = false;
            for (const char* Name : Known)
                Found = Found || Key.str() == Name;
            if (!Found)
                Fail(static_cast<int>(Key.source().begin.line),
                     Format("unknown key \"%s\"%s", std::string(Key.str()), Where));
        }
    }

    std::string Text(const toml::node& Node, const char* Key) const {
        if (!Node.is_string())
            Fail(Node, Format("%s must be a string", Key));
        return Node.as_string()->get();
    }
    bool Boolean(const toml::node& Node, const char* Key) const {
        if (!Node.is_boolean())
            Fail(Node, Format("%s must be true or false", Key));
        return Node.as_boolean()->get();
    }
    // An empty array is refused because leaving the key out already means all. So ports = []
    // fails, and a missing ports key leaves PortNames untouched. Repeated names are kept as they
    // are.
    std::vector<std::string> Texts(const toml::node& Node, const char* Key) const {
        const toml::array* Array = Node.as_array();
        if (!Array)
            Fail(Node, Format("%s must be an array of strings", Key));
        if (Array->empty())
            Fail(Node, Format("%s must name at least one (leave it out for all)", Key));
        std::vector<std::string> Result;
        for (const auto& Item : *Array) {
            if (!Item.is_string())
                Fail(Item.source().begin.line > 0 ? Item : Node,
                     Format("%s must be an array of strings", Key));
            Result.push_back(Item.as_string()->get());
            if (Result.back().empty())
                Fail(Node, Format("%s must not hold an empty name", Key));
        }
        return Result;
    }

    // The first line of the password file named at Node, read from the
    // configuration's folder when relative.
    std::string Password(const toml::node& Node, const std::string& Name) const {
        std::filesystem::path Path(Name);
        if (Path.is_relative())
            Path = std::filesystem::path(FFile).parent_path() / Path;
        // The file is opened before the is_regular_file check, so strerror(errno) reports why the
        // open failed. The second check refuses a path that opens but is not a regular file.
        std::ifstream Stream(Path, std::ios::binary);
        if (!Stream)
            Fail(Node, Format("cannot read the password file \"%s\": %s", Path.string(),
                              std::strerror(errno)));
        std::error_code Error;
        if (!std::filesystem::is_regular_file(Path, Error))
            Fail(Node, Format("the password file \"%s\" is not a file", Path.string()));
        std::string Line;
        char C;
        // Reads one byte at a time up to the first newline or the end of the file, so a large file
        // is never loaded whole. The size is checked before each byte is appended, so a 4096-byte
        // line is accepted and the 4097th byte fails.
        while (Stream.get(C) && C != '\n') {
            if (static_cast<std::streamsize>(Line.size()) >= MaxPasswordBytes)
                Fail(Node, Format("the first line of the password file \"%s\" is longer than %d "
                                  "bytes",
                                  Path.string(), static_cast<int>(MaxPasswordBytes)));
            Line += C;
        }
        // Only bad() counts as a failure. Reaching the end of the file without a newline sets eof
        // and fail, which is normal for a one-line file.
        if (Stream.bad())
            Fail(Node, Format("cannot read the password file \"%s\"", Path.string()));
        // A trailing carriage return is dropped, so a file with CRLF line endings gives the same
        // password. An empty file gives an empty password, which is not refused here.
        if (!Line.empty() && Line.back() == '\r')
            Line.pop_back();
        return Line;
    }

    const std::string& File() const { return FFile; }

private:
    const std::string FFile;
};

// Each name must match a short kind name. The first unknown name fails at the kinds array, whose
// message lists the accepted names.
TPortMessageKinds ReadKinds(const TReader& Reader, const toml::node& Node) {
    TPortMessageKinds Kinds;
    for (const auto& Name : Reader.Texts(Node, "kinds")) {
        if (const auto Kind = PortMessageKindByShortName(Name))
            Kinds.Include(*Kind);
        else
            Reader.Fail(
                Node, Format("unknown kind \"%s\"; the kinds are Appl, Disp, Conv and Call", Name));
    }
    return Kinds;
}

// Only ASCII control bytes below 0x20 and DEL count. Bytes from 0x80 up, such as UTF-8 sequences,
// pass.
bool HasControl(const std::string& Text) {
    for (const char C : Text)
        if (static_cast<unsigned char>(C) < 0x20 || C == 0x7F)
            return true;
    return false;
}

void ReadHistory(const TReader& Reader, const toml::table& Table, TCollectorConfig& Config) {
    Reader.OnlyKeys(Table, {"location", "password_file"}, " in [history]");
    if (const toml::node* Node = Table.get("location")) {
        Config.HistoryLocation = Reader.Text(*Node, "location");
        const std::string& Location = Config.HistoryLocation;
        // "sqlite:" needs at least one character after it, so "sqlite:" alone is refused. The
        // postgres schemes are checked by prefix only.
        if (!(Location.starts_with("sqlite:") && Location.size() > 7) &&
            !Location.starts_with("postgresql://") && !Location.starts_with("postgres://"))
            // Not quoted: a location not understood may hold a password anywhere.
            Reader.Fail(*Node, "location must be sqlite:PATH or a postgresql:// URI");
    }
    if (const toml::node* Node = Table.get("password_file")) {
        Config.HistoryPasswordFile = Reader.Text(*Node, "password_file");
        // location is read before this check whatever the key order in the file, so password_file
        // with no location, or with a sqlite one, always fails.
        if (Config.HistoryLocation.starts_with("sqlite:") || Config.HistoryLocation.empty())
            Reader.Fail(*Node, "password_file goes with a postgresql:// location only");
        if (Config.HistoryPasswordFile.empty())
            Reader.Fail(*Node, "password_file must name a file");
        Config.HistoryPassword = Reader.Password(*Node, Config.HistoryPasswordFile);
    }
}

void ReadMetrics(const TReader& Reader, const toml::table& Table, TCollectorConfig& Config) {
    Reader.OnlyKeys(Table, {"listen", "stuck_after"}, " in [metrics]");
    if (const toml::node* Node = Table.get("listen")) {
        const std::string Listen = Reader.Text(*Node, "listen");
        // An empty listen turns metrics off and clears any host and port held before.
        if (Listen.empty()) {
            Config.MetricsEnabled = false;
            Config.MetricsHost.clear();
            Config.MetricsPort = 0;
        } else {
            try {
                const THostPort Address = ReadHostPort("listen", Listen, 0);
                // A listen address without a port is refused here, while a remote address falls
                // back to the default tool server port.
                if (!Address.Port)
                    Reader.Fail(*Node, Format("listen needs HOST:PORT such as \"%s\", not \"%s\"",
                                              CollectorDefaultListen, Listen));
                Config.MetricsHost = Address.Host;
                Config.MetricsPort = *Address.Port;
            } catch (const ECommandLineError& Error) {
                Reader.Fail(*Node, Error.Message());
            }
        }
    }
    if (const toml::node* Node = Table.get("stuck_after")) {
        const std::string Text = Reader.Text(*Node, "stuck_after");
        const auto Duration = ParseCollectorDuration(Text);
        if (!Duration)
            Reader.Fail(*Node, Format("stuck_after must be a duration such as \"90s\", \"15m\" or "
                                      "\"1h30m\" (at most a week), not \"%s\"",
                                      Text));
        Config.StuckAfter = *Duration;
    }
}

TCollectorSystem ReadSystem(const TReader& Reader, const toml::table& Table) {
    Reader.OnlyKeys(Table,
                    {"name", "local", "feed", "remote", "user", "password_file", "ports", "kinds"},
                    " in [[system]]");
    TCollectorSystem System;
    // The line of the [[system]] header. Errors about a missing key, a duplicate name and a second
    // local system point at it.
    System.Line = TReader::LineOf(Table);
    const toml::node* NameNode = Table.get("name");
    if (!NameNode)
        Reader.Fail(System.Line, "[[system]] needs a name");
    System.Name = Reader.Text(*NameNode, "name");
    if (System.Name.empty())
        Reader.Fail(*NameNode, "name must not be empty");
    if (HasControl(System.Name))
        Reader.Fail(*NameNode, "name must not hold control characters");

    // When local is absent, System.Local keeps the default that TCollectorSystem gives it.
    if (const toml::node* Node = Table.get("local"))
        System.Local = Reader.Boolean(*Node, "local");
    const toml::node* Remote = Table.get("remote");
    if (System.Local) {
        // A local system must not carry remote settings, and each one given fails at its own line.
        for (const char* Key : {"remote", "user", "password_file"})
            if (const toml::node* Node = Table.get(Key))
                Reader.Fail(*Node, Format("%s goes with a remote system, not with local = true",
                                          std::string(Key)));
        // When feed is absent, System.Feed keeps its default.
        if (const toml::node* Node = Table.get("feed")) {
            const std::string Feed = Reader.Text(*Node, "feed");
            if (Feed == "udp")
                System.Feed = TCollectorFeed::Udp;
            else if (Feed == "callbacks")
                System.Feed = TCollectorFeed::Callbacks;
            else
                Reader.Fail(*Node,
                            Format("feed must be \"udp\" or \"callbacks\", not \"%s\"", Feed));
        }
    } else {
        if (const toml::node* Node = Table.get("feed"))
            Reader.Fail(*Node, "feed goes with local = true only");
        if (!Remote)
            Reader.Fail(System.Line, Format("system \"%s\" needs remote = \"HOST[:PORT]\" or "
                                            "local = true",
                                            System.Name));
        const std::string Address = Reader.Text(*Remote, "remote");
        try {
            const THostPort HostPort = ReadHostPort("remote", Address, 1);
            System.Host = HostPort.Host;
            // A remote address without a port uses CollectorDefaultToolServerPort.
            System.Port = HostPort.Port.value_or(CollectorDefaultToolServerPort);
        } catch (const ECommandLineError& Error) {
            Reader.Fail(*Remote, Error.Message());
        }
        const toml::node* User = Table.get("user");
        if (!User)
            Reader.Fail(System.Line, Format("system \"%s\" needs a user", System.Name));
        System.UserName = Reader.Text(*User, "user");
        if (System.UserName.empty())
            Reader.Fail(*User, "user must not be empty");
        const toml::node* PasswordFile = Table.get("password_file");
        if (!PasswordFile)
            Reader.Fail(System.Line, Format("system \"%s\" needs a password_file", System.Name));
        System.PasswordFile = Reader.Text(*PasswordFile, "password_file");
        if (System.PasswordFile.empty())
            Reader.Fail(*PasswordFile, "password_file must name a file");
        // The password is read now, so a missing or unreadable password file fails the whole
        // configuration load.
        System.Password = Reader.Password(*PasswordFile, System.PasswordFile);
    }
    if (const toml::node* Node = Table.get("ports"))
        System.PortNames = Reader.Texts(*Node, "ports");
    if (const toml::node* Node = Table.get("kinds"))
        System.Kinds = ReadKinds(Reader, *Node);
    return System;
}

} // namespace

// Accepts units in the order h, m, s, each at most once, each with digits before it, and a sum
// from 1 second to a week. "1h30m" gives 3600 + 1800 = 5400. "30m1h" fails because h ranks above
// m. "10" fails because it has no unit, and "0s" fails on the final check.
std::optional<std::chrono::seconds> ParseCollectorDuration(const std::string& Text) {
    constexpr int64_t Week = 7 * 24 * 3600;
    int64_t Seconds = 0;
    size_t Pos = 0;
    int LastUnit = 4; // h=3, m=2, s=1: each at most once, largest first
    if (Text.empty())
        return std::nullopt;
    while (Pos < Text.size()) {
        int64_t Number = 0;
        const size_t Start = Pos;
        while (Pos < Text.size() && IsAsciiDigit(Text[Pos])) {
            Number = Number * 10 + (Text[Pos] - '0');
            // Stopping as soon as one number passes a week keeps Number * 10 far from int64
            // overflow, however many digits follow.
            if (Number > Week)
                return std::nullopt;
            ++Pos;
        }
        if (Pos == Start || Pos == Text.size())
            return std::nullopt;
        const char Unit = Text[Pos++];
        const int Rank = Unit == 'h' ? 3 : Unit == 'm' ? 2 : Unit == 's' ? 1 : 0;
        if (Rank == 0 || Rank >= LastUnit)
            return std::nullopt;
        LastUnit = Rank;
        Seconds += Number * (Rank == 3 ? 3600 : Rank == 2 ? 60 : 1);
        // The sum is checked after each part, so "168h1s" fails although each part alone is within
        // a week.
        if (Seconds > Week)
            return std::nullopt;
    }
    if (Seconds <= 0)
        return std::nullopt;
    return std::chrono::seconds(Seconds);
}

TCollectorConfig ParseCollectorConfig(const std::string& Text, const std::string& File) {
    const TReader Reader(File);
    toml::table Root;
    try {
        // A toml++ parse error becomes an ECollectorConfig that carries the parser's line and
        // description.
        Root = toml::parse(Text, File);
    } catch (const toml::parse_error& Error) {
        Reader.Fail(static_cast<int>(Error.source().begin.line), std::string(Error.description()));
    }
    Reader.OnlyKeys(Root, {"history", "metrics", "system"}, "");
    TCollectorConfig Config;
    Config.File = File;
    if (const toml::node* Node = Root.get("history")) {
        if (!Node->is_table())
            Reader.Fail(*Node, "history must be a table: [history]");
        ReadHistory(Reader, *Node->as_table(), Config);
    }
    if (const toml::node* Node = Root.get("metrics")) {
        if (!Node->is_table())
            Reader.Fail(*Node, "metrics must be a table: [metrics]");
        ReadMetrics(Reader, *Node->as_table(), Config);
    }
    const toml::node* Systems = Root.get("system");
    if (!Systems)
        Reader.Fail(0, "no [[system]] is named");
    // Once the value is known to be an array of tables, every element can be used as a table in
    // the loop below.
    if (!Systems->is_array_of_tables())
        Reader.Fail(*Systems, "system must be tables: [[system]]");
    bool HasLocal = false;
    int LocalLine = 0;
    // Systems keep their order in the file. Each one is compared with all the earlier ones, so the
    // message for a duplicate names the line of the first system using that name.
    for (const auto& Node : *Systems->as_array()) {
        TCollectorSystem System = ReadSystem(Reader, *Node.as_table());
        for (const auto& Earlier : Config.Systems)
            if (SameText(Earlier.Name, System.Name))
                Reader.Fail(*Node.as_table()->get("name"),
                            Format("the name \"%s\" is taken by the system on line %d (letter "
                                   "case is ignored)",
                                   System.Name, Earlier.Line));
        // The second local system fails at its own header and names the line of the first.
        if (System.Local && HasLocal)
            Reader.Fail(
                System.Line,
                Format("only one system can be local = true; the one on line %d is", LocalLine));
        if (System.Local) {
            HasLocal = true;
            LocalLine = System.Line;
        }
        Config.Systems.push_back(std::move(System));
    }
    return Config;
}

TCollectorConfig ReadCollectorConfig(const std::string& File) {
    const TReader Reader(File);
    std::ifstream Stream(File, std::ios::binary);
    if (!Stream)
        Reader.Fail(0, Format("cannot read the file: %s", std::strerror(errno)));
    std::error_code Error;
    if (!std::filesystem::is_regular_file(File, Error))
        Reader.Fail(0, "is not a file");
    std::string Text;
    // One byte more than the limit is read, so a larger file is detected without reading all of
    // it. A gcount of MaxConfigBytes + 1 means the file is too large, while exactly 1 MiB is
    // accepted.
    Text.resize(static_cast<size_t>(MaxConfigBytes) + 1);
    Stream.read(Text.data(), MaxConfigBytes + 1);
    // A file shorter than the buffer sets eof and fail, which is expected, so only bad() is an
    // error.
    if (Stream.bad())
        Reader.Fail(0, Format("cannot read the file: %s", std::strerror(errno)));
    if (Stream.gcount() > MaxConfigBytes)
        Reader.Fail(0, "the file is larger than 1 MiB");
    // The text is cut back to the bytes actually read before it is parsed.
    Text.resize(static_cast<size_t>(Stream.gcount()));
    return ParseCollectorConfig(Text, File);
}

} // namespace tessaline
