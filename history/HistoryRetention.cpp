#include "history/HistoryRetention.h"

#include "history/HistoryStore.h"
#include "history/PostgresHistoryStore.h"

namespace tessaline {

namespace {

std::unique_ptr<TPostgresHistoryStore> OpenShared(const std::string& Location) {
    if (!HistoryKeepsOwnRetention(Location))
        throw EHistory(Format("The history %s keeps no retention of its own: a file history "
                              "follows each desktop's preferences",
                              HistoryLocationForDisplay(Location)));
    return std::make_unique<TPostgresHistoryStore>(Location);
}

} // namespace

bool HistoryKeepsOwnRetention(const std::string& Location) {
    return Location.starts_with("postgresql://") || Location.starts_with("postgres://");
}

THistoryRetention ReadHistoryRetention(const std::string& Location) {
    return OpenShared(Location)->Retention().value_or(THistoryRetention{});
}

void SetHistoryRetention(const std::string& Location, THistoryRetention Retention) {
    OpenShared(Location)->SetRetention(Retention);
}

std::string HistoryRetentionText(const THistoryRetention& Retention) {
    if (Retention.MaxAgeDays <= 0 && Retention.MaxMB <= 0)
        return "everything is kept";
    const std::string Age = Retention.MaxAgeDays > 0
                                ? Format("%d days", static_cast<int>(Retention.MaxAgeDays))
                                : std::string("no limit by age");
    const std::string Size = Retention.MaxMB > 0
                                 ? Format("%lld MB", static_cast<long long>(Retention.MaxMB))
                                 : std::string("no limit by size");
    return Age + ", " + Size;
}

} // namespace tessaline
