#include "data/Qorvpgparams.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct CCase {
  const char* sql;
  const char* text;
  std::vector<std::string> names;
};

}  // namespace

TEST(PgParamsTest, NamedParametersBecomeNumberedOnesOutsideQuotesAndComments) {
  const CCase cases[] = {
      {"SELECT a FROM t WHERE n=:name AND v>:Value OR n=:NAME",
       "SELECT a FROM t WHERE n=$1 AND v>$2 OR n=$1",
       {"name", "Value"}},
      {"SELECT ':x', \"a:y\", E'\\':z', $q$ :w $q$, $1",
       "SELECT ':x', \"a:y\", E'\\':z', $q$ :w $q$, $1",
       {}},
      {"SELECT 'it''s :a', :b::bigint -- :c\n/* :d /* :e */ */ + :f",
       "SELECT 'it''s :a', $1::bigint -- :c\n/* :d /* :e */ */ + $2",
       {"b", "f"}},
      {"SELECT ':open", "SELECT ':open", {}},
      {"SELECT x[1:2], :_p9", "SELECT x[1:2], $1", {"_p9"}},
  };
  for (const CCase& c : cases) {
    std::string text;
    std::vector<std::string> names;
    QorvPgNumberParams(c.sql, text, names);
    EXPECT_EQ(text, c.text) << c.sql;
    EXPECT_EQ(names, c.names) << c.sql;
  }
}
