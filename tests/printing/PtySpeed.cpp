// termios2 carries the exact bit rate; its header clashes with <termios.h>, so this reader
// lives in a file of its own.
#include <asm/termbits.h>
#include <sys/ioctl.h>

unsigned ReadOutputSpeed(int terminal) {
  termios2 settings{};
  return ::ioctl(terminal, TCGETS2, &settings) == 0 ? settings.c_ospeed : 0;
}
