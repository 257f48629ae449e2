// The kernel's UDP socket table: its rows read, and the owners of the sockets
// that can send from an address and port.
#include "platform/UdpSocketTable.h"

#include "platform/UdpSocket.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <unistd.h>
#include <vector>

namespace tessaline {
namespace {

// Rows as the kernel writes them on a little-endian machine; the address
// words are read back the same way, so the tests hold on any machine only
// where the words are written as the host reads them, which the kernel does.
constexpr const char* Ipv4Table =
    "   sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
    "timeout inode ref pointer drops\n"
    "  100: 0100007F:9C40 00000000:0000 07 00000000:00000000 00:00000000 00000000  1000        "
    "0 11111 2 0000000000000000 0\n"
    "  101: 00000000:9C41 00000000:0000 07 00000000:00000000 00:00000000 00000000 65534        "
    "0 11112 2 0000000000000000 0\n"
    "  102: 0200007F:9C40 00000000:0000 07 00000000:00000000 00:00000000 00000000    33        "
    "0 11113 2 0000000000000000 0\n"
    "  103: garbage\n"
    "  104: 0100007F:XYZ0 00000000:0000 07 00000000:00000000 00:00000000 00000000     7        "
    "0 11114 2 0000000000000000 0\n";

constexpr const char* Ipv6Table =
    "  sl  local_address                         remote_address                        st "
    "tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode ref pointer drops\n"
    "   10: 0000000000000000FFFF00000100007F:9C42 00000000000000000000000000000000:0000 07 "
    "00000000:00000000 00:00000000 00000000  1001        0 2 2 0000000000000000 0\n"
    "   11: 00000000000000000000000000000000:9C43 00000000000000000000000000000000:0000 07 "
    "00000000:00000000 00:00000000 00000000  1002        0 3 2 0000000000000000 0\n"
    "   12: 00000000000000000000000001000000:9C43 00000000000000000000000000000000:0000 07 "
    "00000000:00000000 00:00000000 00000000  1003        0 4 2 0000000000000000 0\n";

bool LittleEndian() {
    const uint16_t One = 1;
    return *reinterpret_cast<const uint8_t*>(&One) == 1;
}

TEST(UdpSocketTable, OwnersOfTheSocketsThatCanSendFromThere) {
    if (!LittleEndian())
        GTEST_SKIP() << "the sample rows are those of a little-endian machine";
    auto Entries = ParseUdpSocketTable(Ipv4Table, false);
    ASSERT_EQ(Entries.size(), 3u); // the two damaged rows are skipped
    const auto More = ParseUdpSocketTable(Ipv6Table, true);
    ASSERT_EQ(More.size(), 3u);
    Entries.insert(Entries.end(), More.begin(), More.end());

    const struct {
        const char* Host;
        uint16_t Port;
        std::vector<uid_t> Owners;
    } Cases[] = {
        {"127.0.0.1", 40000, {1000}},  // bound to the address itself
        {"127.0.0.2", 40000, {33}},    // another loopback address
        {"127.0.0.1", 40001, {65534}}, // bound to every address
        {"127.0.0.1", 40002, {1001}},  // a dual-stack socket on ::ffff:127.0.0.1
        {"127.0.0.1", 40003, {1002}},  // a dual-stack socket on ::; ::1 cannot
        {"127.0.0.1", 40004, {}},      // nobody
        {"localhost", 40000, {}},      // not a numeric address
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(std::string(Case.Host) + ":" + std::to_string(Case.Port));
        EXPECT_EQ(UdpSenderOwners(Entries, Case.Host, Case.Port), Case.Owners);
    }
}

TEST(UdpSocketTable, AnOwnSocketIsFoundAsOurs) {
    TUdpSocket Socket(0, TUdpScope::Loopback);
    const auto Owners = FindUdpSenderOwners("127.0.0.1", Socket.Port());
    ASSERT_TRUE(Owners) << "the kernel's socket table cannot be read";
    EXPECT_EQ(*Owners, std::vector<uid_t>{::getuid()});
    EXPECT_FALSE(FindUdpSenderOwners("not an address", Socket.Port()));
}

} // namespace
} // namespace tessaline
