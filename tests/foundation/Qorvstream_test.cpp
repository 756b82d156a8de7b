#include "foundation/Qorvstream.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

TEST(StreamTest, GrowthRule) {
  CQorvStream stream;
  stream.WriteBytes("x");
  EXPECT_EQ(stream.GetCapacity(), 4096u);
  stream.WriteBytes(std::string(5000, 'y'));
  EXPECT_EQ(stream.GetCapacity(), 8192u);
  stream.WriteBytes(std::string(20000, 'z'));  // missing more than a third of the capacity
  EXPECT_EQ(stream.GetCapacity(), 25001u);
  stream.WriteBytes("w");  // a third of 25001 is above 4096
  EXPECT_EQ(stream.GetCapacity(), 25001u + 8333u);
  EXPECT_EQ(stream.GetSize(), 25002u);
}

TEST(StreamTest, SeekOrigins) {
  CQorvStream stream;
  stream.WriteBytes("0123456789");
  EXPECT_TRUE(stream.Seek(0, 2));
  EXPECT_EQ(stream.GetPosition(), 9u);
  EXPECT_TRUE(stream.Seek(-100, 1));
  EXPECT_EQ(stream.GetPosition(), 0u);
  EXPECT_TRUE(stream.Seek(100, 0));
  EXPECT_EQ(stream.GetPosition(), 10u);
  EXPECT_FALSE(stream.Seek(0, 3));
  char byte = 0;
  EXPECT_EQ(stream.Read(&byte, 1), 0u);
}

TEST(StreamTest, ReadLineTerminatorsMarksAndWideLines) {
  CQorvStream stream;
  stream.WriteBytes(
      std::string("\xEF\xBB\xBF"
                  "a b\r\nc\rd\n\ne",
                  15));
  stream.Seek(0, 0);
  std::vector<std::string> lines;
  std::string line;
  while (stream.ReadLine(true, line, 8192)) lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"a b", "c", "d", "", "e"}));

  CQorvStream wide;
  wide.WriteWide("中a");
  wide.WriteBytes("\n");
  wide.Seek(0, 0);
  ASSERT_TRUE(wide.ReadLine(false, line, 8192));
  EXPECT_EQ(line, "中a");

  CQorvStream records;
  records.WriteBytes(std::string("x;y\0z", 5));
  records.Seek(0, 0);
  ASSERT_TRUE(records.ReadRecord(';', line, 8192));
  EXPECT_EQ(line, "x");
  ASSERT_TRUE(records.ReadRecord(';', line, 8192));
  EXPECT_EQ(line, "y");
  ASSERT_TRUE(records.ReadRecord(';', line, 8192));
  EXPECT_EQ(line, "z");
  EXPECT_FALSE(records.ReadRecord(';', line, 8192));
}

TEST(StreamTest, Files) {
  CTempDir dir;
  CQorvStream stream;
  stream.WriteUtf8("中");
  ASSERT_TRUE(stream.SaveToFile(dir.File("a.txt"), true));
  EXPECT_EQ(ReadFileBytes(dir.File("a.txt")), "\xEF\xBB\xBF中");
  CQorvStream loaded;
  ASSERT_TRUE(loaded.LoadFromFile(dir.File("a.txt")));
  EXPECT_EQ(loaded.GetSize(), 6u);
  WriteFileBytes(dir.File("empty"), "");
  EXPECT_TRUE(loaded.LoadFromFile(dir.File("empty")));
  EXPECT_EQ(loaded.GetSize(), 0u);
  EXPECT_FALSE(loaded.LoadFromFile(dir.File("missing")));
  EXPECT_FALSE(stream.SaveToFile(dir.File("no/such/folder"), false));
}
