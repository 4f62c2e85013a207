#include <cstdio>

int main() {
  // The widget window comes with the window shell; until then the program says so.
  std::fputs("Quintavellora: the widget window is not built yet; use tools/qv for conversions.\n",
             stderr);
  return 0;
}
