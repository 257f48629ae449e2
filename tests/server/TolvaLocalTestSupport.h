// Helpers of the local server object's tests: a private registry store file
// per test, seeded the way the server's counterpart writes it, and a scripted
// gateway standing in for the server's gateway component.
#pragma once

#include "platform/Exception.h"
#include "platform/RegistryStore.h"
#include "server/TolvaLocal.h"
#include "server/TolvaLocalKeys.h"

#include "platform/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

namespace tessaline::test {

// What the gateway answers, and what was asked of it.
struct TGatewayScript {
    bool CreationFails = false; // no server on the bus
    bool CallsFail = false;     // the server went away
    int32_t Status = 0;
    int Creations = 0;
    int Starts = 0;
    int Stops = 0;
};

class TScriptedGateway : public TTolvaLocalGateway {
public:
    explicit TScriptedGateway(TGatewayScript& Script) : FScript(Script) {}
    void StartServer() override {
        Fail();
        ++FScript.Starts;
    }
    void StopServer() override {
        Fail();
        ++FScript.Stops;
    }
    int32_t Status() override {
        Fail();
        return FScript.Status;
    }

private:
    void Fail() const {
        if (FScript.CallsFail)
            throw Exception("The server's gateway did not answer");
    }
    TGatewayScript& FScript;
};

inline TTolvaLocalGatewayFactory ScriptedGatewayFactory(TGatewayScript& Script) {
    return [&Script]() -> std::unique_ptr<TTolvaLocalGateway> {
        ++Script.Creations;
        if (Script.CreationFails)
            throw Exception("No process owns the server's bus name");
        return std::make_unique<TScriptedGateway>(Script);
    };
}

class TolvaLocalTest : public ::testing::Test {
protected:
    // The grid key exists in every test's store unless a test removes it: the
    // server makes it when installed.
    void SetUp() override {
        FSeed.Update([](TRegistryTree& Tree) {
            Tree.CreateKey(TolvaLocalKeys::DiagnosticGridKey);
            return true;
        });
    }

    std::unique_ptr<TTolvaLocal> MakeServer(TTolvaLocalGatewayFactory Factory = {}) {
        return std::make_unique<TTolvaLocal>(std::make_unique<TRegistryStore>(FFileName),
                                             std::move(Factory));
    }
    void SeedInteger(const std::string& Key, const std::string& Name, uint32_t Value) {
        FSeed.WriteValue(Key, Name, TRegistryValue::FromInteger(Value));
    }
    void SeedString(const std::string& Key, const std::string& Name, const std::string& Value) {
        FSeed.WriteValue(Key, Name, TRegistryValue::FromString(Value));
    }
    static std::string TraceKey(const std::string& Name) {
        return std::string(TolvaLocalKeys::DiagnosticGridKey) + "\\" + Name;
    }

    TTempFolder FFolder;
    std::string FFileName = FFolder.File("TolvaRegistry");
    // The server's side of the store, a store object of its own.
    TRegistryStore FSeed{FFileName};
};

} // namespace tessaline::test
