#pragma once

#include <string>
#include <vector>

class CQorvButtons;

// The main window's page buttons in the current language: the payment page, the two bill
// pages, the options, the languages, the live update, about and exit.
void FillPageButtons(CQorvButtons& bar, const std::string& skinsDir);
// The files of the page buttons' pictures, plain and highlighted.
std::vector<std::string> PageButtonPictures(const std::string& skinsDir);
