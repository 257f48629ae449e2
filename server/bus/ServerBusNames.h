// The names under which the local Tolva server's components live on D-Bus:
// one table shared by the client proxies (ServerComponents) and the exporting
// host (ServerComponentsHost). Constants only; no thread contract.
//
// Bus: the session bus, unless TOLVA_BUS_ADDRESS names another bus address
// (tests point it at a private daemon); without it the bus library follows
// the standard DBUS_SESSION_BUS_ADDRESS.
//
// | object (path)                      | interface                         | member       | in |
// out / signal args |
// |------------------------------------|-----------------------------------|--------------|------------------------|-------------------|
// | gateway  /org/tarvolt/Tolva/Gateway| org.tarvolt.Tolva.Gateway         | Start        | | | |
// |                                   | Stop         |                        |                   |
// |                                    |                                   | Status       | | i
// Code            | |                                    |                                   |
// ObjectByName | s Name ("Arbiter")     | o Path            | | Arbiter /org/tarvolt/Tolva/Arbiter|
// org.tarvolt.Tolva.ArbiterAdmin    | PortCount    |                        | i Count           |
// |                                    |                                   | Port         | i
// Number (from 1)      | o Path            | |                                    |
// org.tarvolt.Tolva.CallEvents      | CallStarted  | signal: i Trunk, i PortNumber, ay Dialed, ay
// Calling, ay Forwarded, i Reason, i Origin | |                                    | | CallEnded |
// signal: i PortNumber   |                   | | port N   /org/tarvolt/Tolva/Ports/N|
// org.tarvolt.Tolva.Port            | ApplicationText |                     | ay Text           |
// |                                    |                                   | DisplayText  | | ay
// Text           | |                                    |                                   |
// StateText    |                        | ay Text           | | | org.tarvolt.Tolva.StateEvents |
// Text         | signal: ay Text        |                   | | | org.tarvolt.Tolva.DisplayEvents
// | Text         | signal: ay Text        |                   | | |
// org.tarvolt.Tolva.ApplicationEvents | Text       | signal: ay Text        |                   |
//
// Texts travel as byte arrays (ay), not as D-Bus strings: the system's texts
// are 8-bit bytes that need not be valid UTF-8, and a byte array carries every
// byte, NUL included, unchanged in both directions.
// Failures answer with the errors below; Status is answered in every server
// state. Status codes are those the gateway reports (32 running, 17 and 33
// starting, 64 and 255 stopped, 65 stopping).
#pragma once

namespace tessaline::ServerBus {

inline constexpr const char* AddressVariable = "TOLVA_BUS_ADDRESS";

inline constexpr const char* BusName = "org.tarvolt.Tolva";

inline constexpr const char* GatewayPath = "/org/tarvolt/Tolva/Gateway";
inline constexpr const char* ArbiterPath = "/org/tarvolt/Tolva/Arbiter";
// Port N's object is PortPathPrefix followed by N in decimal.
inline constexpr const char* PortPathPrefix = "/org/tarvolt/Tolva/Ports/";

inline constexpr const char* GatewayInterface = "org.tarvolt.Tolva.Gateway";
inline constexpr const char* ArbiterAdminInterface = "org.tarvolt.Tolva.ArbiterAdmin";
inline constexpr const char* CallEventsInterface = "org.tarvolt.Tolva.CallEvents";
inline constexpr const char* PortInterface = "org.tarvolt.Tolva.Port";
inline constexpr const char* StateEventsInterface = "org.tarvolt.Tolva.StateEvents";
inline constexpr const char* DisplayEventsInterface = "org.tarvolt.Tolva.DisplayEvents";
inline constexpr const char* ApplicationEventsInterface = "org.tarvolt.Tolva.ApplicationEvents";

inline constexpr const char* StartMethod = "Start";
inline constexpr const char* StopMethod = "Stop";
inline constexpr const char* StatusMethod = "Status";
inline constexpr const char* ObjectByNameMethod = "ObjectByName";
inline constexpr const char* PortCountMethod = "PortCount";
inline constexpr const char* PortMethod = "Port";
inline constexpr const char* ApplicationTextMethod = "ApplicationText";
inline constexpr const char* DisplayTextMethod = "DisplayText";
inline constexpr const char* StateTextMethod = "StateText";
inline constexpr const char* TextSignal = "Text";
inline constexpr const char* CallStartedSignal = "CallStarted";
inline constexpr const char* CallEndedSignal = "CallEnded";

// The one name ObjectByName knows.
inline constexpr const char* ArbiterObjectName = "Arbiter";

inline constexpr const char* UnknownObjectError = "org.tarvolt.Tolva.Error.UnknownObject";
// ObjectByName while the server is stopped: its objects are not available.
inline constexpr const char* NotRunningError = "org.tarvolt.Tolva.Error.NotRunning";
inline constexpr const char* InvalidPortError = "org.tarvolt.Tolva.Error.InvalidPort";
inline constexpr const char* FailedError = "org.tarvolt.Tolva.Error.Failed";

} // namespace tessaline::ServerBus
