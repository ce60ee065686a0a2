// A connected TCP pair on the loopback made through the wrappers, for the tests.
#ifndef NET_SOCKET_TEST_SOCKET_PAIR_H
#define NET_SOCKET_TEST_SOCKET_PAIR_H

#include "vyra_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <unistd.h>

namespace netsock_test {

// A listening socket on 127.0.0.1 with a port chosen by the system.
inline int Listener(sockaddr_in *bound)
{
    int l = KSOP_Socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (l < 0 || KSOP_Bind(l, reinterpret_cast<sockaddr *>(&a), sizeof(a)) != 0 || KSOP_Listen(l, 8) != 0) {
        return -1;
    }
    socklen_t len = sizeof(*bound);
    KSOP_GetSockName(l, reinterpret_cast<sockaddr *>(bound), &len);
    return l;
}

struct TcpPair {
    int client = -1;
    int server = -1;
    TcpPair()
    {
        sockaddr_in a {};
        int l = Listener(&a);
        if (l < 0) {
            return;
        }
        client = KSOP_Socket(AF_INET, SOCK_STREAM, 0);
        if (KSOP_Connect(client, reinterpret_cast<sockaddr *>(&a), sizeof(a)) == 0) {
            server = KSOP_Accept(l, nullptr, nullptr);
        }
        KSOP_CloseSocket(l);
    }
    ~TcpPair()
    {
        if (client >= 0) {
            KSOP_CloseSocket(client);
        }
        if (server >= 0) {
            KSOP_CloseSocket(server);
        }
    }
    TcpPair(const TcpPair &) = delete;
    TcpPair &operator=(const TcpPair &) = delete;
};

} // namespace netsock_test

#endif
