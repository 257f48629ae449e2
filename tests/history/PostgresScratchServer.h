// A private PostgreSQL server for tests and benchmarks: a cluster made with
// initdb in a temporary folder, listening only on a Unix socket in that
// folder (no network at all), stopped and removed by Close or the destructor.
// As root the server runs as the "postgres" user, since it refuses root.
#pragma once

#include <libpq-fe.h>

#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <string>
#include <unistd.h>

namespace tessaline::test {

class TPostgresScratchServer {
public:
    TPostgresScratchServer() = default;
    ~TPostgresScratchServer() { Close(); }
    TPostgresScratchServer(const TPostgresScratchServer&) = delete;
    TPostgresScratchServer& operator=(const TPostgresScratchServer&) = delete;

    // Makes and starts the cluster; false with WhyNot() when it cannot.
    bool Open() {
        namespace fs = std::filesystem;
        std::error_code Ignored;
        for (const auto& Version : fs::directory_iterator("/usr/lib/postgresql", Ignored))
            if (fs::exists(Version.path() / "bin/initdb") &&
                Version.path().string() + "/bin" > FBin)
                FBin = Version.path().string() + "/bin";
        if (FBin.empty())
            return Fail("no PostgreSQL server is installed (/usr/lib/postgresql/*/bin/initdb)");
        std::string Template = "/tmp/tessaline-pg-XXXXXX";
        if (!mkdtemp(Template.data()))
            return Fail("no temporary folder");
        FFolder = Template;
        if (geteuid() == 0) {
            const passwd* User = getpwnam("postgres");
            if (!User || chown(FFolder.c_str(), User->pw_uid, User->pw_gid) != 0)
                return Fail("running as root, and there is no \"postgres\" user to run the server");
            FAs = "runuser -u postgres -- ";
        }
        if (!Run(FAs + FBin + "/initdb -D " + FFolder + "/data -A trust -U postgres -E UTF8 " +
                 "--no-locale --no-sync > " + FFolder + "/initdb.log 2>&1"))
            return Fail("initdb failed (see " + FFolder + "/initdb.log)");
        FMade = true;
        if (!Start())
            return Fail("the server did not start (see " + FFolder + "/server.log)");
        return true;
    }

    void Close() {
        if (FMade)
            Stop("immediate");
        FMade = false;
        if (!FFolder.empty()) {
            std::error_code Ignored;
            std::filesystem::remove_all(FFolder, Ignored);
            FFolder.clear();
        }
    }

    // The server listens on its socket in the private folder only.
    bool Start() {
        return Run(FAs + FBin + "/pg_ctl -D " + FFolder + "/data -l " + FFolder +
                   "/server.log -w -t 60 -o \"-c listen_addresses='' -k " + FFolder +
                   " -p 5432 -c fsync=off -c full_page_writes=off\" start > /dev/null");
    }
    bool Stop(const char* Mode = "fast") {
        return Run(FAs + FBin + "/pg_ctl -D " + FFolder + "/data -m " + Mode +
                   " -w -t 60 stop > /dev/null 2>&1");
    }

    const std::string& WhyNot() const { return FWhyNot; }

    std::string Uri(const std::string& Database) const {
        return "postgresql:///" + Database + "?host=" + FFolder + "&port=5432&user=postgres";
    }
    // The server's Unix socket.
    std::string SocketPath() const { return FFolder + "/.s.PGSQL.5432"; }
    // A location in the same folder where no server listens.
    std::string NoServerUri() const {
        return "postgresql://rec:s3cret@/none?host=" + FFolder + "&port=1";
    }

    // A fresh database.
    std::string CreateDatabase() {
        const std::string Name = "history_" + std::to_string(++FDatabases);
        Sql("postgres", "CREATE DATABASE " + Name);
        return Name;
    }

    // Runs one statement; the first value of the first row ("" when none),
    // or "error: ..." when it failed.
    std::string Sql(const std::string& Database, const std::string& Statement) const {
        const std::string Conninfo =
            "dbname=" + Database + " host=" + FFolder + " port=5432 user=postgres";
        PGconn* Conn = PQconnectdb(Conninfo.c_str());
        std::string Value;
        if (PQstatus(Conn) != CONNECTION_OK) {
            Value = std::string("error: ") + PQerrorMessage(Conn);
        } else {
            PGresult* R = PQexec(Conn, Statement.c_str());
            const auto Status = PQresultStatus(R);
            if (Status != PGRES_COMMAND_OK && Status != PGRES_TUPLES_OK)
                Value = std::string("error: ") + PQerrorMessage(Conn);
            else if (Status == PGRES_TUPLES_OK && PQntuples(R) > 0)
                Value = PQgetvalue(R, 0, 0);
            PQclear(R);
        }
        PQfinish(Conn);
        return Value;
    }

private:
    bool Fail(std::string Why) {
        FWhyNot = std::move(Why);
        return false;
    }
    static bool Run(const std::string& Command) { return std::system(Command.c_str()) == 0; }

    std::string FBin, FFolder, FAs, FWhyNot;
    bool FMade = false;
    int FDatabases = 0;
};

} // namespace tessaline::test
