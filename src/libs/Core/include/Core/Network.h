#pragma once
// The network protocol between the match server and its clients: framed JSON
// messages over TCP with a validation handshake, the locked queue, the client
// and server ends, and the catalogue of message types and payloads.

#include "Core/net/ClientInterface.h"
#include "Core/net/Connection.h"
#include "Core/net/Message.h"
#include "Core/net/Payloads.h"
#include "Core/net/ServerInterface.h"
#include "Core/net/TsQueue.h"
