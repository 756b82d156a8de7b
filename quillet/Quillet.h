#pragma once

/* The one export of the printer probe library libquillet.so. */

#ifdef __cplusplus
extern "C" {
#else
#include <stdbool.h>
#endif

/* Writes 1 to *exists when the printing system has a default destination and its list of
   destinations is not empty, else 0. True when the probe ran to its end; false, with *exists
   still 0, when it could not (a null pointer writes nothing). */
__attribute__((visibility("default"))) bool CheckPrinterExist(unsigned char* exists);

/* The type of the export, for callers that look it up at run time. */
typedef bool (*QuilletCheckPrinterExist)(unsigned char* exists);

#ifdef __cplusplus
}
#endif
