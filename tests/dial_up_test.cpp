// The dial-up library played by NetworkManager, against python3-dbusmock's template on a private
// system bus.
#include "engine/network_dial_up.h"
#include "platform/power_off.h"
#include "servers/dbus_mock.h"
#include "servers/server_start.h"

namespace qb::test {
namespace {

const char* const kNm = R"(
NM = 'org.freedesktop.NetworkManager'
nm = dbus.Interface(bus.get_object(NM, '/org/freedesktop/NetworkManager'), 'org.freedesktop.DBus.Mock')
settings = dbus.Interface(bus.get_object(NM, '/org/freedesktop/NetworkManager/Settings'), NM + '.Settings')
)";

class DialUpTest : public FixtureTest {
protected:
    void SetUp() override {
        bus = MockSystemBus::Start(sandbox);
        if (!bus) return;
        ASSERT_TRUE(bus->AddTemplate("networkmanager", "org.freedesktop.NetworkManager"));
        ASSERT_TRUE(bus->Python(std::string(kNm) + R"(
nm.AddEthernetDevice('mock_Ethernet1', 'eth0', 30)
settings.AddConnection({'connection': {'id': 'Office DSL', 'type': 'pppoe'}})
settings.AddConnection({'connection': {'id': '163', 'type': 'pppoe'}})
)"));
    }
    std::unique_ptr<MockSystemBus> bus;
};

TEST_F(DialUpTest, EntriesDialStatusAndHangUp) {
    QB_REQUIRE_SERVER(bus);
    NetworkDialUp d;
    ASSERT_TRUE(d.Available());
    EXPECT_EQ(d.Entries(), (std::vector<std::string>{"Office DSL", "163"}));
    d.AdoptConnection();
    EXPECT_FALSE(d.Connected());

    std::string handle, error;
    ASSERT_EQ(d.Dial("163", "user", "secret", handle, error), 0) << error;
    uint32_t state = 0;
    int lineError = -1;
    ASSERT_EQ(d.ConnectStatus(handle, state, lineError, error), 0);
    EXPECT_EQ(state, DialConnected);
    EXPECT_EQ(lineError, 0);
    // A connection made elsewhere (here: by the dial above) is adopted.
    d.AdoptConnection();
    EXPECT_EQ(d.current, handle);

    EXPECT_EQ(d.HangUp(handle), 0);
    EXPECT_EQ(d.ConnectStatus(handle, state, lineError, error), kDialInvalidHandle);
    d.AdoptConnection();
    EXPECT_FALSE(d.Connected());

    EXPECT_NE(d.Dial("no such entry", "", "", handle, error), 0);
    EXPECT_EQ(error, "There is no dial-up entry named \"no such entry\"");
}

TEST_F(DialUpTest, ARefusedActivationGivesItsText) {
    QB_REQUIRE_SERVER(bus);
    ASSERT_TRUE(bus->Python(std::string(kNm) + R"(
nm.AddMethod(NM, 'ActivateConnection', 'ooo', 'o',
             'raise dbus.exceptions.DBusException("The line is busy", name="org.freedesktop.NetworkManager.Failed")')
)"));
    NetworkDialUp d;
    std::string handle, error;
    EXPECT_NE(d.Dial("163", "", "", handle, error), 0);
    EXPECT_EQ(error, "The line is busy");
}

TEST(DialUpAbsent, WithoutNetworkManagerTheLibraryIsNotLoaded) {
    Sandbox sandbox;
    auto bus = MockSystemBus::Start(sandbox);
    QB_REQUIRE_SERVER(bus);
    NetworkDialUp d;
    EXPECT_FALSE(d.Available());
    EXPECT_TRUE(d.Entries().empty());
    std::string handle, error;
    uint32_t state = 0;
    int lineError = 0;
    EXPECT_EQ(d.Dial("163", "", "", handle, error), -1);
    EXPECT_EQ(d.HangUp("/x"), -1);
    EXPECT_EQ(d.ConnectStatus("/x", state, lineError, error), -1);
    d.AdoptConnection();
    EXPECT_FALSE(d.Connected());
    // And no logind: the shutdown request fails and says why.
    EXPECT_FALSE(RequestPowerOff(error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace qb::test
