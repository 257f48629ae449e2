// One of a port's last texts (application, display, conversation), read and
// written whole under a lock of its own: the thread that receives the events
// writes it, and so does whichever thread switches the port (a background
// connect or switch-off clears it), while the views read it.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

namespace tessaline {

class TPortText {
public:
    TPortText() = default;
    TPortText(const TPortText&) = delete;
    TPortText& operator=(const TPortText&) = delete;

    TPortText& operator=(std::string Value) {
        std::lock_guard Guard(FLock);
        FText = std::move(Value);
        return *this;
    }
    TPortText& operator=(const char* Value) { return *this = std::string(Value); }
    // A copy: the text may change as soon as the lock is let go.
    std::string Get() const {
        std::lock_guard Guard(FLock);
        return FText;
    }
    operator std::string() const { return Get(); }
    void clear() {
        std::lock_guard Guard(FLock);
        FText.clear();
    }
    friend bool operator==(const TPortText& Text, std::string_view Other) {
        return Text.Get() == Other;
    }

private:
    mutable std::mutex FLock;
    std::string FText;
};

} // namespace tessaline
