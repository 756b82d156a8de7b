#include "quillet/Quillet.h"

#include <cups/cups.h>

bool CheckPrinterExist(unsigned char* exists) {
  if (!exists) return false;
  *exists = 0;
  /* A scheduler that cannot be reached lists nothing, which counts as no printer. */
  cups_dest_t* destinations = NULL;
  const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &destinations);
  if (count > 0 && cupsGetDest(NULL, NULL, count, destinations) != NULL) *exists = 1;
  cupsFreeDests(count, destinations);
  return true;
}
