#pragma once

#include <cstddef>
#include <httplib.h>

// Keeps slow or greedy clients from holding the threads that serve the tills.
namespace orvel::bo::guard {

struct Limits {
    int perAddress = 32; // connections open at once from one address
    int total = 512;     // connections open at once in all
    // Handshake, request line, headers and body must all arrive within this many seconds
    // of the connection's start or of the previous answer.
    int deadlineSeconds = 10;
    // What the request line and headers may take, counted in TLS records as they come in.
    std::size_t headerBytes = 64 * 1024;
};

// Serves each connection on a thread of its own, started as needed up to the total and
// ended when idle, and cuts connections that pass a limit or their deadline. A thread
// parked on a silent client costs some memory and at most the deadline, never a till's turn.
void install(httplib::SSLServer& server, const Limits& limits);

// The request line and headers are in; the body still runs against the deadline.
void headersRead();
// The body, as it comes in after the headers, may take at most this many bytes of TLS
// records, or the connection is cut: for a body sent in chunks, which the HTTP library
// reads into memory without its length limit.
void capBody(std::size_t bytes);
// A handler runs: no deadline while it works (writes have their own time-out).
void handling();
// The answer is out: the next request on the connection gets a new deadline.
void answered();
// Lowers this connection's thread below the tills' (a long report); the thread ends with
// the connection, so the lowering never reaches another request.
void lowerPriority();

} // namespace orvel::bo::guard
