/* A shared library that loads but lacks the probe's export. */
__attribute__((visibility("default"))) int QuilletVersion(void) {
  return 1;
}
