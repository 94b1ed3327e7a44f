// The phones' small JSON protocol, client to server:
//   {"t":"auth","mix":3,"pin":"1234"}   bind to AUX3 (1-based) with its PIN
//   {"t":"auth","mix":3,"token":"..."}  or with the token the server gave the page
//   {"t":"set","id":1234,"v":1100}     a level (14 bits) or an on switch (0/1)
//   {"t":"ping"}                       keeps the connection, answered by "pong"
//   {"t":"leave"}                      back to the mix list
// Anything else is refused with an error and changes nothing.
#pragma once
#include <cstddef>
#include <string>

inline constexpr size_t REMOTE_MSG_MAX_BYTES = 512;

enum RemoteMsgType { REMOTE_MSG_AUTH, REMOTE_MSG_SET, REMOTE_MSG_PING, REMOTE_MSG_LEAVE };

struct RemoteMsg {
    RemoteMsgType type = REMOTE_MSG_PING;
    int mix = 0;        // auth: 1..14
    char pin[9] = {};   // auth: 4..8 digits (empty when a token is given)
    char token[33] = {};  // auth: 32 hex digits
    int id = 0;         // set: 0..5741
    int value = 0;      // set: 0..16383
};

// Parses one message. On failure returns false and a short reason code
// ("size", "json", "type", "field", "range") in *error; the PIN is never
// part of a reason.
bool remote_msg_parse(const char* data, size_t len, RemoteMsg* out, const char** error);

// JSON text of a string value (quotes and escapes included).
std::string remote_json_string(const char* s);
