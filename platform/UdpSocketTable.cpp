/*
 * Reads the kernel's UDP socket tables and picks the sockets that could have sent a given IPv4
 * datagram. FindUdpSenderOwners reads both table files whole. ParseUdpSocketTable turns each row
 * into a mapped 16-byte address, a port and an owning user. UdpSenderOwners then matches those
 * entries against the sender, mapped the same way, so IPv4 and IPv6 rows are compared in one form.
 * The parse and match steps take text and entries, so they can run without the files.
 */
#include "platform/UdpSocketTable.h"

#include <arpa/inet.h>
#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>

namespace tessaline {

namespace {

// Accepts only text that is all hex digits, with no sign or prefix, and that fits 32 bits: "1F"
// gives 31, while "" and "1G" give nothing.
std::optional<uint32_t> HexWord(std::string_view Text) {
    uint32_t Value = 0;
    const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Value, 16);
    if (Error != std::errc() || End != Text.data() + Text.size() || Text.empty())
        return std::nullopt;
    return Value;
}

// The kernel prints each 32-bit word of the address as the host reads it, so
// the word's bytes in memory are the address's bytes in network order.
bool ParseAddress(std::string_view Text, bool Ipv6, std::array<uint8_t, 16>& Address) {
    const size_t Words = Ipv6 ? 4 : 1;
    if (Text.size() != Words * 8)
        return false;
    std::array<uint8_t, 16> Bytes{};
    for (size_t I = 0; I < Words; ++I) {
        const auto Word = HexWord(Text.substr(I * 8, 8));
        if (!Word)
            return false;
        // On a little-endian host, "0100007F" gives the word 0x0100007F, which is stored as the
        // bytes 7F 00 00 01, that is 127.0.0.1.
        std::memcpy(Bytes.data() + I * 4, &*Word, 4);
    }
    if (Ipv6) {
        Address = Bytes;
    } else {
        // An IPv4 row is stored as ::ffff:a.b.c.d, the form that both a dual-stack socket and the
        // sender take, so one comparison serves both tables.
        Address = {};
        Address[10] = Address[11] = 0xFF;
        std::memcpy(Address.data() + 12, Bytes.data(), 4);
    }
    return true;
}

bool IsWildcard(const std::array<uint8_t, 16>& Address) {
    static const std::array<uint8_t, 16> Any{};
    static const std::array<uint8_t, 16> AnyIpv4{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    return Address == Any || Address == AnyIpv4;
}

std::optional<std::string> ReadTable(const char* FileName) {
    std::ifstream File(FileName, std::ios::binary);
    if (!File)
        return std::nullopt;
    std::ostringstream Text;
    Text << File.rdbuf();
    if (File.bad())
        return std::nullopt;
    return Text.str();
}

} // namespace

std::vector<TUdpSocketEntry> ParseUdpSocketTable(std::string_view Text, bool Ipv6) {
    std::vector<TUdpSocketEntry> Entries;
    std::istringstream Lines{std::string(Text)};
    std::string Line;
    // The first line is the column heading; empty text gives no entries.
    std::getline(Lines, Line); // the heading
    while (std::getline(Lines, Line)) {
        // sl local_address rem_address st queues timer retransmits uid ...
        std::istringstream Fields(Line);
        std::string Slot, Local, Remote, State, Queues, Timer, Retransmits, User;
        // Rows with fewer than eight fields are skipped; any later fields are not read.
        if (!(Fields >> Slot >> Local >> Remote >> State >> Queues >> Timer >> Retransmits >> User))
            continue;
        const size_t Colon = Local.find(':');
        if (Colon == std::string::npos)
            continue;
        TUdpSocketEntry Entry;
        const auto Port = HexWord(std::string_view(Local).substr(Colon + 1));
        uid_t Owner = 0;
        const auto [End, Error] = std::from_chars(User.data(), User.data() + User.size(), Owner);
        // The port is hex and must fit 16 bits, and the user id is decimal and must fill its whole
        // field; otherwise the row is skipped.
        if (!ParseAddress(std::string_view(Local).substr(0, Colon), Ipv6, Entry.Address) || !Port ||
            *Port > 0xFFFF || Error != std::errc() || End != User.data() + User.size())
            continue;
        Entry.Port = static_cast<uint16_t>(*Port);
        Entry.User = Owner;
        Entries.push_back(Entry);
    }
    return Entries;
}

std::vector<uid_t> UdpSenderOwners(const std::vector<TUdpSocketEntry>& Entries,
                                   const std::string& Host, uint16_t Port) {
    std::vector<uid_t> Owners;
    in_addr Ipv4{};
    if (::inet_pton(AF_INET, Host.c_str(), &Ipv4) != 1)
        return Owners;
    std::array<uint8_t, 16> Sender{};
    Sender[10] = Sender[11] = 0xFF;
    std::memcpy(Sender.data() + 12, &Ipv4.s_addr, 4);
    // Every matching socket adds its owner, so a user with several sockets on the port appears
    // more than once.
    for (const TUdpSocketEntry& Entry : Entries)
        if (Entry.Port == Port && (Entry.Address == Sender || IsWildcard(Entry.Address)))
            Owners.push_back(Entry.User);
    return Owners;
}

std::optional<std::vector<uid_t>> FindUdpSenderOwners(const std::string& Host, uint16_t Port) {
    in_addr Ipv4{};
    // Host is checked here as well, because UdpSenderOwners answers a bad Host with an empty list
    // rather than with nothing.
    if (::inet_pton(AF_INET, Host.c_str(), &Ipv4) != 1)
        return std::nullopt;
    const auto Table4 = ReadTable("/proc/net/udp");
    const auto Table6 = ReadTable("/proc/net/udp6");
    // One readable table is enough; IPv4 rows come before IPv6 rows, and their owners keep that
    // order.
    if (!Table4 && !Table6)
        return std::nullopt;
    std::vector<TUdpSocketEntry> Entries;
    if (Table4)
        Entries = ParseUdpSocketTable(*Table4, false);
    if (Table6) {
        auto More = ParseUdpSocketTable(*Table6, true);
        Entries.insert(Entries.end(), More.begin(), More.end());
    }
    return UdpSenderOwners(Entries, Host, Port);
}

} // namespace tessaline
