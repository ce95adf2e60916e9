#include <cstdio>

int main() {
  std::puts("usage: lumivanta [/s | /p ID | /c[:ID] | --render N ...]");
  return 0;
}
