#include "history/HistoryStore.h"

#include "history/PostgresHistoryStore.h"
#include "history/SqliteHistoryStore.h"
#include "platform/DataFolder.h"

#include <cstdlib>

namespace tessaline {

namespace {

bool IsPostgresUri(const std::string& Location) {
    return Location.starts_with("postgresql://") || Location.starts_with("postgres://");
}

} // namespace

std::unique_ptr<THistoryStore> OpenHistoryStore(const std::string& Location) {
    if (Location.starts_with("sqlite:")) {
        const std::string Path = Location.substr(7);
        if (Path.empty())
            throw EHistoryUnavailable("The history location \"sqlite:\" names no file");
        return std::make_unique<TSqliteHistoryStore>(Path);
    }
    if (IsPostgresUri(Location))
        return std::make_unique<TPostgresHistoryStore>(Location);
    throw EHistoryUnavailable(
        Format("The history location \"%s\" is neither sqlite:PATH nor postgresql://...",
               HistoryLocationForDisplay(Location)));
}

std::unique_ptr<THistoryStore> OpenHistoryForSearch(const std::string& Location) {
    if (Location.starts_with("sqlite:") && Location.size() > 7)
        return std::make_unique<TSqliteHistoryStore>(Location.substr(7),
                                                     TSqliteHistoryStore::TAccess::Search);
    return OpenHistoryStore(Location);
}

std::string DefaultHistoryLocation() {
    return "sqlite:" + DataFolder() + "/History.sqlite";
}

std::string HistoryLocationForDisplay(const std::string& Location) {
    if (!IsPostgresUri(Location))
        return Location;
    std::string Shown = Location;
    // scheme://user:password@host...
    const size_t Authority = Shown.find("://") + 3;
    const size_t End = Shown.find_first_of("/?", Authority);
    const size_t At = Shown.rfind('@', End == std::string::npos ? Shown.size() : End);
    if (At != std::string::npos && At >= Authority) {
        const size_t Colon = Shown.find(':', Authority);
        if (Colon != std::string::npos && Colon < At)
            Shown.replace(Colon + 1, At - Colon - 1, "***");
    }
    // ...?password=secret&...
    for (size_t Pos = Shown.find('?'); Pos != std::string::npos; Pos = Shown.find('&', Pos + 1)) {
        if (Shown.compare(Pos + 1, 9, "password=") != 0)
            continue;
        const size_t Value = Pos + 10;
        const size_t ValueEnd = Shown.find('&', Value);
        Shown.replace(Value, (ValueEnd == std::string::npos ? Shown.size() : ValueEnd) - Value,
                      "***");
    }
    return Shown;
}

std::string ChosenHistoryLocation(const std::string& FromPreferences) {
    const char* Environment = std::getenv("TESSALINE_HISTORY");
    if (Environment && *Environment)
        return Environment;
    if (!FromPreferences.empty())
        return FromPreferences;
    return DefaultHistoryLocation();
}

} // namespace tessaline
