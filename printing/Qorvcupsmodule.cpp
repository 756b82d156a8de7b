// The module libtillora_cups.so (foundation/Qorvmodule.h): the functions of CUPS, for receipts
// sent to a system printer and the printer list of the options.
#include "foundation/Qorvmodule.h"
#include "printing/Qorvcupsapi.h"

const void* QorvModuleEntry() {
  static const SQorvCupsApi api{
      .Size = sizeof(SQorvCupsApi),
      .cupsCancelJob2 = &cupsCancelJob2,
      .cupsCopyDestInfo = &cupsCopyDestInfo,
      .cupsCreateJob = &cupsCreateJob,
      .cupsFindDestDefault = &cupsFindDestDefault,
      .cupsFindDestSupported = &cupsFindDestSupported,
      .cupsFinishDocument = &cupsFinishDocument,
      .cupsFreeDestInfo = &cupsFreeDestInfo,
      .cupsFreeDests = &cupsFreeDests,
      .cupsGetDests2 = &cupsGetDests2,
      .cupsLastError = &cupsLastError,
      .cupsLastErrorString = &cupsLastErrorString,
      .cupsStartDocument = &cupsStartDocument,
      .cupsWriteRequestData = &cupsWriteRequestData,
      .ippGetResolution = &ippGetResolution,
      .ippGetValueTag = &ippGetValueTag,
  };
  return &api;
}
