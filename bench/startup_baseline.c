/* The smallest program that prints one line: the yardstick for start-up cost. */
#include <stdio.h>

int main(void) {
  puts("baseline 0.0.0");
  return 0;
}
