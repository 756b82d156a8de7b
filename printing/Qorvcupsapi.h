#pragma once

#include <cups/cups.h>

#include <cstddef>
#include <string>

// The functions of CUPS the print spooler and the printer list call, from the module that links
// the library (foundation/Qorvmodule.h), so that the program's start does not load it: the
// printer probe library, loaded beside the start, brings CUPS in on its own. Named as the library
// names them.
struct SQorvCupsApi {
  std::size_t Size;
  decltype(&::cupsCancelJob2) cupsCancelJob2;
  decltype(&::cupsCopyDestInfo) cupsCopyDestInfo;
  decltype(&::cupsCreateJob) cupsCreateJob;
  decltype(&::cupsFindDestDefault) cupsFindDestDefault;
  decltype(&::cupsFindDestSupported) cupsFindDestSupported;
  decltype(&::cupsFinishDocument) cupsFinishDocument;
  decltype(&::cupsFreeDestInfo) cupsFreeDestInfo;
  decltype(&::cupsFreeDests) cupsFreeDests;
  decltype(&::cupsGetDests2) cupsGetDests2;
  decltype(&::cupsLastError) cupsLastError;
  decltype(&::cupsLastErrorString) cupsLastErrorString;
  decltype(&::cupsStartDocument) cupsStartDocument;
  decltype(&::cupsWriteRequestData) cupsWriteRequestData;
  decltype(&::ippGetResolution) ippGetResolution;
  decltype(&::ippGetValueTag) ippGetValueTag;
};

// The module's file beside the executable.
inline constexpr const char* kQorvCupsModule = "libtillora_cups.so";

// CUPS's functions; null with the reason when the module cannot be loaded.
const SQorvCupsApi* QorvCupsApi(std::string& error);
// The functions once QorvCupsApi has given them, for what only a listed printer calls.
const SQorvCupsApi& QorvCups();
