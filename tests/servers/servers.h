#pragma once
// The servers tests start on free loopback ports, each stopped and cleaned up by its destructor:
// nginx (files in every framing), squid (HTTP proxy, Get and Connect modes), vsftpd (FTP) and our
// fault-injecting HTTP server. Start them in a test body and check with QB_REQUIRE_SERVER.
#include "servers/child_process.h"
#include "servers/fault_server.h"
#include "servers/loopback.h"
#include "servers/nginx_server.h"
#include "servers/server_start.h"
#include "servers/squid_proxy.h"
#include "servers/vsftpd_server.h"
