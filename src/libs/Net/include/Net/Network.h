#pragma once
// The network protocol between the match server and its clients: framed JSON
// messages over TCP with a validation handshake, the locked queue, the client
// and server ends, and the catalogue of message types and payloads.

#include "Net/ClientInterface.h"
#include "Net/Connection.h"
#include "Net/Message.h"
#include "Net/Payloads.h"
#include "Net/ServerInterface.h"
#include "Net/TsQueue.h"
