// Holds a device node the way another program may: opened read-write with O_EXCL
// (the sg driver then turns every other opener away), until a signal ends it.
//
//   wqx-guest-hold NODE     prints "held NODE" once the node is held
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: wqx-guest-hold NODE\n");
        return 2;
    }
    const int fd = ::open(argv[1], O_RDWR | O_EXCL | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "cannot hold %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    std::printf("held %s\n", argv[1]);
    std::fflush(stdout);
    ::pause();
    ::close(fd);
    return 0;
}
