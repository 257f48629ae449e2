// The form that asks for a remote system to add: system name, host name or
// address, port number, user name and password. A plain form until the
// add-system dialog of the side views takes its place; it only collects the
// entries, the main window checks and connects. User-interface thread only.
#pragma once

#include <QDialog>

#include <cstdint>
#include <string>

class QLineEdit;
class QSpinBox;

namespace tessaline {

struct TAddSystemEntry {
    std::string Name;
    std::string Host;
    int32_t Port = 16410; // the tool server's usual port
    std::string UserName;
    std::string Password;
};

class TfrmAddSystemForm : public QDialog {
public:
    explicit TfrmAddSystemForm(QWidget* Parent);

    TAddSystemEntry Entry() const;
    void SetEntry(const TAddSystemEntry& Entry);

private:
    void UpdateOk();

    QLineEdit* FName;
    QLineEdit* FHost;
    QSpinBox* FPort;
    QLineEdit* FUserName;
    QLineEdit* FPassword;
    QWidget* FOk = nullptr;
};

} // namespace tessaline
