/*
 * Turns one text message from a phone into a RemoteMsg or a short reason code, and quotes strings
 * for JSON. remote_msg_parse checks the size and looks for zero bytes, lets cJSON build a tree,
 * has parse pick out the fields for the message type, then frees the tree. Form and ranges are
 * checked here, but not whether a PIN or token is the right one or an id belongs to the phone's
 * mix. The output may be half filled after a failure, so use it only when the result is true.
 */
#include "remote/remote_msg.h"

#include <cjson/cJSON.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "param/param_types.h"

namespace {

// Both bounds are inclusive. 3 and 3.0 both give 3, while 3.5 is "range" and a missing or quoted
// number is "field".
bool int_field(const cJSON* o, const char* name, int lo, int hi, int* out, const char** error) {
    const cJSON* v = cJSON_GetObjectItemCaseSensitive(o, name);
    if (!cJSON_IsNumber(v)) {
        *error = "field";
        return false;
    }
    const double d = v->valuedouble;
    // The range is tested on the double, because casting something like 1e300 to int would be
    // undefined.
    if (!std::isfinite(d) || d != std::floor(d) || d < lo || d > hi) {
        *error = "range";
        return false;
    }
    *out = int(d);
    return true;
}

bool parse(const cJSON* root, RemoteMsg* out, const char** error) {
    if (!cJSON_IsObject(root)) {
        *error = "json";
        return false;
    }
    const cJSON* t = cJSON_GetObjectItemCaseSensitive(root, "t");
    if (!cJSON_IsString(t) || !t->valuestring) {
        *error = "type";
        return false;
    }
    const char* type = t->valuestring;
    if (!std::strcmp(type, "ping")) {
        out->type = REMOTE_MSG_PING;
        return true;
    }
    if (!std::strcmp(type, "leave")) {
        out->type = REMOTE_MSG_LEAVE;
        return true;
    }
    if (!std::strcmp(type, "set")) {
        out->type = REMOTE_MSG_SET;
        // id is read first, so its reason is the one reported when both fields are bad.
        return int_field(root, "id", 0, PARAM_ID_LAST, &out->id, error) &&
               int_field(root, "v", 0, 0x3FFF, &out->value, error);
    }
    if (!std::strcmp(type, "auth")) {
        out->type = REMOTE_MSG_AUTH;
        if (!int_field(root, "mix", 1, 14, &out->mix, error)) return false;
        const cJSON* token = cJSON_GetObjectItemCaseSensitive(root, "token");
        // A token decides alone: a PIN beside it is ignored, and a malformed token fails instead
        // of falling back to the PIN.
        if (token) {
            if (!cJSON_IsString(token) || !token->valuestring) {
                *error = "field";
                return false;
            }
            const size_t n = std::strlen(token->valuestring);
            bool hex = n == sizeof out->token - 1;
            for (size_t i = 0; hex && i < n; ++i) hex = std::isxdigit(static_cast<unsigned char>(token->valuestring[i]));
            if (!hex) {
                *error = "range";
                return false;
            }
            // n is 32 here, so the copy with its closing zero fills the 33 bytes of token exactly.
            std::memcpy(out->token, token->valuestring, n + 1);
            return true;
        }
        const cJSON* pin = cJSON_GetObjectItemCaseSensitive(root, "pin");
        if (!cJSON_IsString(pin) || !pin->valuestring) {
            *error = "field";
            return false;
        }
        const size_t n = std::strlen(pin->valuestring);
        if (n < 4 || n > 8) {
            *error = "range";
            return false;
        }
        for (size_t i = 0; i < n; ++i)
            if (pin->valuestring[i] < '0' || pin->valuestring[i] > '9') {
                *error = "range";
                return false;
            }
        std::memcpy(out->pin, pin->valuestring, n);
        out->pin[n] = 0;
        return true;
    }
    *error = "type";
    return false;
}

}  // namespace

bool remote_msg_parse(const char* data, size_t len, RemoteMsg* out, const char** error) {
    static const char* dummy;
    if (!error) error = &dummy;
    *out = RemoteMsg();
    if (!data || len == 0 || len > REMOTE_MSG_MAX_BYTES) {
        *error = "size";
        return false;
    }
    // Embedded zero bytes would hide the rest of the text from the parser.
    if (std::memchr(data, 0, len)) {
        *error = "json";
        return false;
    }
    const char* end = nullptr;
    cJSON* root = cJSON_ParseWithLengthOpts(data, len, &end, 0);
    if (!root) {
        *error = "json";
        return false;
    }
    const bool ok = parse(root, out, error);
    cJSON_Delete(root);
    if (!ok) {
        // volatile keeps the compiler from dropping these writes as useless.
        volatile char* wipe = out->pin;
        for (size_t i = 0; i < sizeof out->pin; ++i) wipe[i] = 0;
        volatile char* wipe_token = out->token;
        for (size_t i = 0; i < sizeof out->token; ++i) wipe_token[i] = 0;
    }
    return ok;
}

std::string remote_json_string(const char* s) {
    std::string o = "\"";
    // Bytes are read unsigned so that UTF-8 bytes from 0x80 up pass unchanged; as negative chars
    // they would fall under the 0x20 test and be escaped. A null s gives an empty JSON string.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s ? s : ""); *p; ++p) {
        switch (*p) {
        case '"': o += "\\\""; break;
        case '\\': o += "\\\\"; break;
        case '\n': o += "\\n"; break;
        case '\r': o += "\\r"; break;
        case '\t': o += "\\t"; break;
        default:
            if (*p < 0x20) {
                char b[8];
                std::snprintf(b, sizeof b, "\\u%04x", *p);
                o += b;
            } else {
                o += char(*p);
            }
        }
    }
    return o + "\"";
}
