// TfrmAddSystem: the dialog that asks for a remote system to add: its name,
// host name or address, tool-server port, user name and password. It only
// collects the entries; the main window refuses a name already open and
// connects. The open systems are stored as "name;host;port;user;password|"
// entries, so ";" and "|" cannot be typed where they would cut an entry short
// (the password is the last field and may hold ";"); OK waits for a name and
// a host. User-interface thread only.
#pragma once

#include <QDialog>

#include <cstdint>
#include <functional>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace tessaline {

struct TAddSystemEntry {
    std::string Name;
    std::string Host;
    int32_t Port = 16410; // the tool server's usual port
    std::string UserName;
    std::string Password;
};

class TfrmAddSystem : public QDialog {
public:
    static constexpr int ClientWidth = 413;
    static constexpr int ClientHeight = 174;

    explicit TfrmAddSystem(QWidget* Parent = nullptr);

    // Name and host without surrounding blanks.
    TAddSystemEntry Entry() const;
    void SetEntry(const TAddSystemEntry& Entry);

    QLineEdit* NameField() const { return FName; }
    QLineEdit* HostField() const { return FHost; }
    QSpinBox* PortField() const { return FPort; }
    QLineEdit* UserNameField() const { return FUserName; }
    QLineEdit* PasswordField() const { return FPassword; }
    QPushButton* OkButton() const { return FOk; }

private:
    void UpdateOk();

    QLineEdit* FName;
    QLineEdit* FHost;
    QSpinBox* FPort;
    QLineEdit* FUserName;
    QLineEdit* FPassword;
    QPushButton* FOk = nullptr;
};

} // namespace tessaline

namespace tessaline {

// TfrmConnectWait: Add System's window while the new system's link comes up
// in the background: the message ("Connecting to %s...", translated by the
// caller) and Cancel. Finished and Progress are looked at every PollInterval
// ms while the window is shown; Run returns true once Finished holds, false
// when the user cancelled or the window was rejected otherwise (the
// application closing).
// User-interface thread only; the event loop runs meanwhile.
class TfrmConnectWait : public QDialog {
public:
    static constexpr int PollInterval = 20;

    TfrmConnectWait(const QString& Message, QWidget* Parent = nullptr);

    bool Run(const std::function<bool()>& Finished);
    // The message as the connection comes on; empty: it stays as it was.
    std::function<QString()> Progress;

    QLabel* MessageLabel() const { return FMessage; }
    QPushButton* CancelButton() const { return FCancel; }

private:
    QLabel* FMessage;
    QPushButton* FCancel;
};

} // namespace tessaline
