/*
 * Reads the editor's program path from the registry store, checks that it names an existing
 * regular file, and starts that program with the state name and detail as two arguments. Every
 * failure along the way returns the same warning text, and a successful start returns an empty
 * string.
 */
#include "app/ZoltStudioLauncher.h"

#include "platform/RegistryStore.h"
#include "views/ViewTexts.h"

#include <QFile>
#include <QProcess>

#include <filesystem>
#include <optional>
#include <system_error>

namespace tessaline {

namespace {

QString FileNameText(const std::string& Bytes) {
    // The QByteArray is built from the string's exact size, so every byte of the path is passed
    // on, including any NUL. decodeName then turns the local file-name encoding into a QString.
    return QFile::decodeName(QByteArray(Bytes.data(), static_cast<qsizetype>(Bytes.size())));
}

} // namespace

QStringList ZoltStudioArguments(const std::string& StateName, const std::string& StateDetail) {
    return {DisplayText(StateName) + QLatin1Char(','), DisplayText(StateDetail)};
}

QString OpenZoltStudio(TRegistryStore& Store, const std::string& StateName,
                       const std::string& StateDetail, const TProcessStarter& Starter) {
    const QString NotInstalled = Tr("Zolt Studio does not appear to be installed.");
    std::optional<std::string> Path;
    try {
        Path = Store.ReadString(ZoltStudioKey, "Path");
    } catch (const std::exception&) {
        return NotInstalled; // a damaged store is no installed editor
    }
    // With the error_code overload, is_regular_file does not throw: an unreachable path just
    // reports false and counts as not installed.
    std::error_code Error;
    if (!Path || Path->empty() || !std::filesystem::is_regular_file(*Path, Error))
        return NotInstalled;
    const QString Program = FileNameText(*Path);
    const QStringList Arguments = ZoltStudioArguments(StateName, StateDetail);
    const bool Started =
        Starter ? Starter(Program, Arguments) : QProcess::startDetached(Program, Arguments);
    return Started ? QString() : NotInstalled;
}

} // namespace tessaline
