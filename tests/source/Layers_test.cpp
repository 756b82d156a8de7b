#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Each folder of the program and what it may include. A file belongs to the most specific
// folder that holds it; so does an include.
struct CLayer {
  const char* folder;
  std::set<std::string> includes;
  bool qt;
};

const std::vector<CLayer>& Layers() {
  static const std::vector<CLayer> layers = {
      {"foundation", {"foundation"}, false},
      {"data", {"foundation", "data"}, false},
      {"secnet", {"foundation", "secnet"}, false},
      {"data/fields", {"foundation", "data", "secnet", "data/fields"}, false},
      {"gateways", {"foundation", "data", "data/fields", "secnet", "gateways"}, false},
      {"printing", {"foundation", "printing", "quillet"}, false},
      {"quillet", {"quillet"}, false},
      // A training till runs the gateway simulator in-process.
      {"pos",
       {"foundation", "data", "data/fields", "secnet", "gateways", "printing", "gatewaysim", "pos"},
       false},
      {"ui", {"foundation", "data", "ui"}, true},
      {"pos/windows",
       {"foundation", "data", "data/fields", "secnet", "gateways", "printing", "pos", "ui",
        "liveupdate", "pos/windows"},
       true},
      {"liveupdate", {"foundation", "data", "secnet", "ui", "liveupdate"}, true},
      {"app", {"pos/windows"}, false},
      {"gatewaysim", {"foundation", "gatewaysim"}, false},
      {"tools/gatewaysim", {"foundation", "gatewaysim", "tools/gatewaysim"}, false},
      {"tools/skingen", {"tools/skingen"}, true},
      {"tools/screenshots",
       {"foundation", "data", "data/fields", "secnet", "gateways", "printing", "pos", "ui",
        "liveupdate", "pos/windows", "gatewaysim", "tools/screenshots"},
       true},
      {"tools/tillora-admin",
       {"foundation", "data", "gateways", "pos", "secnet", "tools/tillora-admin"},
       false},
      {"tools/tillora-call", {"foundation", "secnet", "pos", "tools/tillora-call"}, false},
  };
  return layers;
}

// The most specific layer folder holding `path`; empty when none does.
std::string LayerOf(const std::string& path) {
  std::string best;
  for (const CLayer& layer : Layers()) {
    const std::string folder = std::string(layer.folder) + "/";
    if (path.starts_with(folder) && folder.size() > best.size() + 1) best = layer.folder;
  }
  return best;
}

const CLayer* FindLayer(const std::string& folder) {
  for (const CLayer& layer : Layers())
    if (folder == layer.folder) return &layer;
  return nullptr;
}

// The includes of one source file (its path relative to the source root) that climb a layer.
std::vector<std::string> LayerViolations(const std::string& path, const std::string& source) {
  static const std::regex include(R"re(^\s*#\s*include\s*([<"])([^>"]+)[>"])re");
  std::vector<std::string> violations;
  const CLayer* layer = FindLayer(LayerOf(path));
  if (!layer) return violations;
  std::istringstream lines(source);
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if (!std::regex_search(line, match, include)) continue;
    const std::string target = match[2].str();
    const bool qt = match[1] == "<" && target.size() > 1 && target[0] == 'Q' &&
                    std::isupper(static_cast<unsigned char>(target[1]));
    if (qt && !layer->qt) violations.push_back(path + ": Qt below the windows: " + target);
    if (match[1] != "\"") continue;
    const std::string targetLayer = LayerOf(target);
    if (!targetLayer.empty() && !layer->includes.contains(targetLayer))
      violations.push_back(path + ": climbs to " + target);
  }
  return violations;
}

}  // namespace

TEST(LayersTest, TheCheckFindsIncludesThatClimbAndQtBelowTheWindows) {
  EXPECT_EQ(LayerViolations("data/Qorvtsql.cpp", "#include \"gateways/OnlinePay.h\"\n").size(), 1u);
  EXPECT_EQ(LayerViolations("pos/TilloraTill.cpp", "  # include <QWidget>\n").size(), 1u);
  EXPECT_EQ(LayerViolations("ui/forms/Qorvx.cpp", "#include \"data/fields/Qorvfields.h\"\n").size(),
            1u);
  EXPECT_EQ(LayerViolations("pos/TilloraTill.cpp", "#include \"pos/windows/main/X.h\"\n").size(),
            1u);
  EXPECT_TRUE(LayerViolations("pos/windows/main/X.cpp",
                              "#include \"ui/forms/Qorvformbase.h\"\n#include <QLabel>\n")
                  .empty());
  EXPECT_TRUE(LayerViolations("gateways/AliPay.cpp", "#include <string>\n").empty());
}

TEST(LayersTest, NoSourceIncludesALayerAboveItsOwn) {
  std::vector<std::string> violations;
  const fs::path root = SourceDir();
  for (const CLayer& layer : Layers()) {
    const fs::path folder = root / layer.folder;
    if (!fs::exists(folder)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      const std::string extension = entry.path().extension().string();
      if (extension != ".cpp" && extension != ".h" && extension != ".c") continue;
      const std::string path = fs::relative(entry.path(), root).generic_string();
      if (LayerOf(path) != layer.folder) continue;  // a deeper layer checks it
      const std::vector<std::string> found =
          LayerViolations(path, ReadFileBytes(entry.path().string()));
      violations.insert(violations.end(), found.begin(), found.end());
    }
  }
  for (const std::string& violation : violations) ADD_FAILURE() << violation;
}
