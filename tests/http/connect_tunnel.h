#pragma once

#include "tests/http/loopback_server.h"

namespace trevolan::http::test {

// A RawServer handler that acts as an HTTP proxy for CONNECT requests: it
// opens a TCP connection to the requested port on 127.0.0.1 (whatever host
// name the request gives, so that nothing leaves the loopback), answers
// "200 Connection established" and relays bytes both ways until either side
// closes or the server stops. A port that refuses gets "502 Bad Gateway".
RawServer::Handler connectTunnel();

}  // namespace trevolan::http::test
