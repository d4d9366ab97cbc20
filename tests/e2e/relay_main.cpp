// A stand-in local accelerator for the end-to-end test, started under an
// accelerator's image name (argv[0]) in the client namespace. It listens for
// the game's TCP connection on a loopback port and relays it to the game
// server; with a UDP port it also relays datagrams: those from the game go to
// the server, the server's go back to the game's last address, as a local
// relay on 127.0.0.1 does.
//
//   relay TCP_LISTEN_PORT SERVER_IP SERVER_TCP_PORT [UDP_LISTEN_PORT SERVER_UDP_PORT]
//
// Prints "ready" once it listens; runs until it is killed.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

sockaddr_in address(const char* ip, int port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, ip, &addr.sin_addr);
    return addr;
}

int bound_socket(int type, const sockaddr_in& addr) {
    const int fd = ::socket(AF_INET, type, 0);
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) return -1;
    return fd;
}

struct Pipe {
    int game = -1;
    int server = -1;
};

// Copies what one side has to the other; false when either side is done.
bool forward(int from, int to) {
    char buffer[4096];
    const ssize_t got = ::read(from, buffer, sizeof buffer);
    return got > 0 && ::write(to, buffer, static_cast<size_t>(got)) == got;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 6) {
        std::fprintf(stderr, "usage: %s TCP_PORT SERVER_IP SERVER_TCP_PORT [UDP_PORT SERVER_UDP_PORT]\n", argv[0]);
        return 2;
    }
    const char* server_ip = argv[2];
    const sockaddr_in tcp_upstream = address(server_ip, std::atoi(argv[3]));
    const int listener = bound_socket(SOCK_STREAM, address("127.0.0.1", std::atoi(argv[1])));
    if (listener < 0 || ::listen(listener, 8) != 0) {
        std::perror("tcp listen");
        return 1;
    }
    int udp_local = -1;
    int udp_upstream = -1;
    if (argc == 6) {
        udp_local = bound_socket(SOCK_DGRAM, address("127.0.0.1", std::atoi(argv[4])));
        udp_upstream = ::socket(AF_INET, SOCK_DGRAM, 0);
        const sockaddr_in server = address(server_ip, std::atoi(argv[5]));
        if (udp_local < 0 || udp_upstream < 0 ||
            ::connect(udp_upstream, reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0) {
            std::perror("udp relay");
            return 1;
        }
    }
    std::printf("ready\n");
    std::fflush(stdout);

    std::vector<Pipe> pipes;
    sockaddr_in game_udp{};
    bool game_udp_known = false;
    for (;;) {
        std::vector<pollfd> fds = {{listener, POLLIN, 0}, {udp_local, POLLIN, 0}, {udp_upstream, POLLIN, 0}};
        for (const Pipe& pipe : pipes) {
            fds.push_back({pipe.game, POLLIN, 0});
            fds.push_back({pipe.server, POLLIN, 0});
        }
        if (::poll(fds.data(), fds.size(), -1) < 0) continue;
        // A pipe accepted below joins the set only at the next turn.
        const size_t polled_pipes = pipes.size();
        if (fds[0].revents & POLLIN) {
            const int game = ::accept(listener, nullptr, nullptr);
            const int server = ::socket(AF_INET, SOCK_STREAM, 0);
            if (game >= 0 && server >= 0 &&
                ::connect(server, reinterpret_cast<const sockaddr*>(&tcp_upstream), sizeof tcp_upstream) == 0) {
                pipes.push_back({game, server});
            } else {
                if (game >= 0) ::close(game);
                if (server >= 0) ::close(server);
            }
        }
        char datagram[65536];
        if (fds[1].revents & POLLIN) {
            socklen_t length = sizeof game_udp;
            const ssize_t got = ::recvfrom(udp_local, datagram, sizeof datagram, 0,
                                           reinterpret_cast<sockaddr*>(&game_udp), &length);
            if (got >= 0) {
                game_udp_known = true;
                ::send(udp_upstream, datagram, static_cast<size_t>(got), 0);
            }
        }
        if (fds[2].revents & POLLIN) {
            const ssize_t got = ::recv(udp_upstream, datagram, sizeof datagram, 0);
            if (got >= 0 && game_udp_known) {
                ::sendto(udp_local, datagram, static_cast<size_t>(got), 0, reinterpret_cast<sockaddr*>(&game_udp),
                         sizeof game_udp);
            }
        }
        for (size_t i = 0; i < polled_pipes; ++i) {
            const short game_events = fds[3 + 2 * i].revents;
            const short server_events = fds[4 + 2 * i].revents;
            bool open = true;
            if (game_events & (POLLIN | POLLHUP | POLLERR)) open = forward(pipes[i].game, pipes[i].server);
            if (open && (server_events & (POLLIN | POLLHUP | POLLERR))) open = forward(pipes[i].server, pipes[i].game);
            if (!open) {
                ::close(pipes[i].game);
                ::close(pipes[i].server);
                pipes[i].game = pipes[i].server = -1;
            }
        }
        std::erase_if(pipes, [](const Pipe& pipe) { return pipe.game < 0; });
    }
}
