// Error texts for the media libraries' negative error codes.

#include "FFUtils.h"

#include <cstring>
#include <string.h>  // strerror_r (GNU)

namespace orivant::media {

namespace {

// One row of the table below. Both members are plain constants, so the whole table is built at
// compile time and can be read from several threads without a lock.
struct ErrorRow {
    // Negative, just as the libraries return it, so it is compared with the caller's code without
    // a change of sign.
    int code;
    // Must not be empty: AVErrorToStr takes an empty text as the sign that no row matched.
    const char* text;
};

// Searched from the first row; the first match wins. Socket errors of the
// old platform (negated), the libraries' tagged errors, their HTTP errors.
// Plain errno values are answered from the system's own texts below.
constexpr ErrorRow kErrorTable[] = {
    {-10004, "Interrupted function call"},
    {-10009, "File handle is not valid"},
    {-10013, "Permission denied"},
    {-10014, "Bad address"},
    {-10022, "Invalid argument"},
    {-10024, "Too many open files"},
    {-10063, "Name too long"},
    {-10066, "Directory not empty"},
    {-10062, "Cannot translate name"},
    {-10071, "Item is remote"},
    {-10068, "User quota exceeded"},
    {-10038, "Socket operation on nonsocket"},
    {-10039, "Destination address required"},
    {-10040, "Message too long"},
    {-10041, "Protocol wrong type for socket"},
    {-10042, "Bad protocol option"},
    {-10043, "Protocol not supported"},
    {-10044, "Socket type not supported"},
    {-10045, "Operation not supported"},
    {-10046, "Protocol family not supported"},
    {-10047, "Address family not supported by protocol family"},
    {-10048, "Address already in use"},
    {-10049, "Cannot assign requested address"},
    {-10050, "Network is down"},
    {-10051, "Network is unreachable"},
    {-10052, "Network dropped connection on reset"},
    {-10053, "Software caused connection abort"},
    {-10054, "Connection reset by peer"},
    {-10055, "No buffer space available"},
    {-10056, "Socket is already connected"},
    {-10057, "Socket is not connected"},
    {-10058, "Cannot send after socket shutdown"},
    {-10059, "Too many references"},
    {-10060, "Connection timed out"},
    {-10061, "Connection refused"},
    {-10064, "Host is down"},
    {-10065, "No route to host"},
    {-10037, "Operation already in progress"},
    {-10036, "Operation now in progress"},
    {-10070, "Stale file handle reference"},
    {-10069, "Disk quota exceeded"},
    {-10035, "WSAEWOULDBLOCK"},
    {-10067, "Too many processes"},
    {-10101, "Graceful shutdown in progress"},
    {-10091, "Network subsystem is unavailable"},
    {-10092, "Winsock.dll version out of range"},
    {-10093, "Successful WSAStartup not yet performed"},
    {-11001, "Host not found"},
    {-11002, "Nonauthoritative host not found"},
    {-11003, "This is a nonrecoverable error"},
    {-11004, "Valid name, no data record of requested type"},
    {-10102, "No more results"},
    {-10103, "Call has been canceled"},
    {-10104, "Procedure call table is invalid"},
    {-10105, "Service provider is invalid"},
    {-10106, "Service provider failed to initialize"},
    {-10107, "System call failure"},
    {-10108, "Service not found"},
    {-10109, "Class type not found"},
    {-10110, "No more results"},
    {-10111, "Call was canceled"},
    {-10112, "Database query was refused"},
    {AVERROR_BSF_NOT_FOUND, "Bitstream filter not found"},
    {AVERROR_BUG, "Internal bug, should not have happened"},
    {AVERROR_BUG2, "Internal bug, should not have happened"},
    {AVERROR_BUFFER_TOO_SMALL, "Buffer too small"},
    {AVERROR_DECODER_NOT_FOUND, "Decoder not found"},
    {AVERROR_DEMUXER_NOT_FOUND, "Demuxer not found"},
    {AVERROR_ENCODER_NOT_FOUND, "Encoder not found"},
    {AVERROR_EOF, "End of file"},
    {AVERROR_EXIT, "Immediate exit requested"},
    {AVERROR_EXTERNAL, "Generic error in an external library"},
    {AVERROR_FILTER_NOT_FOUND, "Filter not found"},
    {AVERROR_INVALIDDATA, "Invalid data found when processing input"},
    {AVERROR_MUXER_NOT_FOUND, "Muxer not found"},
    {AVERROR_OPTION_NOT_FOUND, "Option not found"},
    {AVERROR_PATCHWELCOME, "Not yet implemented in FFmpeg, patches welcome"},
    {AVERROR_PROTOCOL_NOT_FOUND, "Protocol not found"},
    {AVERROR_STREAM_NOT_FOUND, "Stream not found"},
    {AVERROR_UNKNOWN, "Unknown error occurred"},
    {AVERROR_EXPERIMENTAL,
     "Requested feature is flagged experimental. Set strict_std_compliance if you really want to use it."},
    {AVERROR_INPUT_CHANGED,
     "Input changed between calls. Reconfiguration is required. (can be OR-ed with AVERROR_OUTPUT_CHANGED)"},
    {AVERROR_OUTPUT_CHANGED,
     "Output changed between calls. Reconfiguration is required. (can be OR-ed with AVERROR_INPUT_CHANGED)"},
    {AVERROR_HTTP_BAD_REQUEST, "HTTP or RTSP error: bad request(400)"},
    {AVERROR_HTTP_UNAUTHORIZED, "HTTP or RTSP error: unauthorized(401)"},
    {AVERROR_HTTP_FORBIDDEN, "HTTP or RTSP error: forbidden(403)"},
    {AVERROR_HTTP_NOT_FOUND, "HTTP or RTSP error: not found(404)"},
    {AVERROR_HTTP_OTHER_4XX, "HTTP or RTSP error: other error(4xx)"},
    {AVERROR_HTTP_SERVER_ERROR, "HTTP or RTSP error: server error(5xx)"},
};

// AVERROR(errno) codes: from -2 on (the table of the old platform had no
// row for -1) up to the largest errno value the C library may define.
constexpr int kFirstErrno = 2;
// Inclusive: -4095 is still looked up as an errno value, while -4096 gets the plain number text.
// No row of the table lies between the two bounds, so the table and the system's texts do not
// compete for a code.
constexpr int kLastErrno = 4095;

// Takes the positive errno value, so the caller turns the sign first. A number the system does not
// know still gives a text, not an empty string.
std::string errnoText(int e) {
    // Local to the call, so threads do not share it. The returned pointer may lead into it, which
    // is why the result is a std::string: the text is copied before the buffer goes.
    char buf[256];
    // GNU strerror_r returns the text, possibly not in buf.
    return ::strerror_r(e, buf, sizeof buf);
}

}  // namespace

// Three sources are tried in turn: the table, the system's errno texts, and a sentence with the
// bare number. The result is therefore not empty for any code. AVERROR_EOF gives "End of file", -2
// the system's text for ENOENT, and -1 "Error number -1 occurred"; zero and positive codes take
// that last form too.
std::string AVErrorToStr(std::string_view APrefix, int AErrorCode) {
    std::string text;
    for (const ErrorRow& row : kErrorTable) {
        if (row.code == AErrorCode) {
            text = row.text;
            // Stopping here is what makes the first of two rows with the same code count.
            break;
        }
    }
    // Reached with an empty text only when no row had the code.
    if (text.empty()) {
        // The range is checked before the sign is turned, so the smallest int, whose negation
        // would overflow, is not negated and goes to the number text.
        if (AErrorCode <= -kFirstErrno && AErrorCode >= -kLastErrno)
            text = errnoText(-AErrorCode);
        else
            text = "Error number " + std::to_string(AErrorCode) + " occurred";
    }
    // Without a prefix there is no leading colon either.
    if (APrefix.empty()) return text;
    // The prefix is copied into a string first because a string_view cannot be joined to a literal
    // with +. "open" and AVERROR_EOF give "open: End of file".
    return std::string(APrefix) + ": " + text;
}

}  // namespace orivant::media
