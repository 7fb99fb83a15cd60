// The program from scripts: its options, its usage errors, an unattended
// run, and the line on standard error that tells a caller how a run that
// did not end normally ended.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "program_runner.h"
#include "test_support.h"

namespace quelvane {
namespace {

using testing::cp932;
using testing::ProgramRun;
using testing::runProgramWith;
using testing::ScratchFolder;

const char* const kLayerFiles[] = {"GYOUSEI/GYOUSEI.ARC", "ROAD/ROADNTWK.ARC",
                                   "MIZU/MIZU.ARC", "TATEMONO/TATEMONO.ARC",
                                   "OTHERS/OTHERS.ARC"};

// A folder whose five layers hold one object each.
void writeMapFolder(const ScratchFolder& folder, const std::string& name) {
  for (const char* layer : kLayerFiles)
    folder.write(name + "/" + layer,
                 "09LD0001,x,x,2500,20030331,09,49,1,-20.0,100.0,\r\n"
                 "L2101,2,S1,2\r\n  1.5,  2.0\r\n  -1.25,  0.25\r\n");
}

testing::ProgramResult runWith(
    const ScratchFolder& folder,
    const std::pair<std::string, std::vector<std::string>>& run) {
  return runProgramWith(folder,
                        ProgramRun{run.first, run.second, "C.UTF-8", {}, {}});
}

size_t entriesIn(const ScratchFolder& folder) {
  auto entries = std::filesystem::directory_iterator(folder.path());
  return static_cast<size_t>(std::distance(begin(entries), end(entries)));
}

// Usage errors are found before anything is opened: status 2, one message
// naming the option, the usage line, and no file created.
TEST(CommandLine, UsageErrors) {
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{"-x"}, "quelvane: unknown option -x\n"},
      {{"--frobnicate"}, "quelvane: unknown option --frobnicate\n"},
      {{"--frobnicate=1"}, "quelvane: unknown option --frobnicate\n"},
      // A long option given a value is named as written, and a short
      // option that only a long one stands for is not taken for it.
      {{"--help=x"}, "quelvane: option --help takes no value\n"},
      {{"--buffered=yes"}, "quelvane: option --buffered takes no value\n"},
      {{"--he=x"}, "quelvane: option --he takes no value\n"},
      {{"-b"}, "quelvane: unknown option -b\n"},
      {{"--zone=09", "-xh"}, "quelvane: unknown option -x\n"},
      {{"extra"}, "quelvane: unexpected argument extra\n"},
      {{"-z"}, "quelvane: option -z needs a value\n"},
      {{"--zone"}, "quelvane: option --zone needs a value\n"},
      // A value is the rest of the option's word, even an empty one after
      // "=", else the next argument.
      {{"-z9"}, "quelvane: -z 9: the zone is not one of 01 to 19\n"},
      {{"--zone", "9"}, "quelvane: -z 9: the zone is not one of 01 to 19\n"},
      {{"--zone=", "-o", "out"},
       "quelvane: -z : the zone is not one of 01 to 19\n"},
      {{"-z", "9"}, "quelvane: -z 9: the zone is not one of 01 to 19\n"},
      {{"-z", "20", "-o", "out"},
       "quelvane: -z 20: the zone is not one of 01 to 19\n"},
      {{"--zone=09", "-o", ""}, "quelvane: -o: the name is empty\n"},
      {{"-o", "   "}, "quelvane: -o: the name is empty\n"},
      // A character that code page 932 cannot hold is not dropped.
      {{"-z", "09", "-o", "café"},
       "quelvane: -o café: code page 932 cannot hold all of it\n"},
      {{"-z", "0é9", "-o", "out"},
       "quelvane: -z 0é9: the zone is not one of 01 to 19\n"},
      // Nor one that would come back from code page 932 as another: the
      // file would not get the name given.
      {{"-o", "〜"}, "quelvane: -o 〜: code page 932 cannot hold all of it\n"},
      {{"-o", "out¥"},
       "quelvane: -o out¥: code page 932 cannot hold all of it\n"},
      // No file name after the last folder separator: hidden files.
      {{"-z", "09", "-o", "dir/"},
       "quelvane: -o dir/: no file name after the last / or \\\n"},
      {{"-o", "dir\\"},
       "quelvane: -o dir\\: no file name after the last / or \\\n"},
      {{"-o", "\"dir/\""},
       "quelvane: -o \"dir/\": no file name after the last / or \\\n"},
      {{"-o", "C:\\out"},
       "quelvane: -o C:\\out: the name prompt would refuse it (a comma or a "
       "colon goes inside double quotes)\n"},
      {{"-C", "no-such-folder"},
       "quelvane: -C: cannot enter the folder no-such-folder: No such file "
       "or directory\n"},
      // Long options without a short one take no byte of a short one.
      {{"-k"}, "quelvane: unknown option -k\n"},
      {{"-p"}, "quelvane: unknown option -p\n"},
      {{"--check=yes"}, "quelvane: option --check takes no value\n"},
      {{"--check", "-o", "out"},
       "quelvane: --check writes nothing: -o, --overwrite, --buffered and "
       "--progress do not go with it\n"},
      {{"--check", "--buffered"},
       "quelvane: --check writes nothing: -o, --overwrite, --buffered and "
       "--progress do not go with it\n"},
      // Folders side by side only where the output goes in blocks, and
      // only as many as a number of 0 to 64 says.
      {{"-j", "2"},
       "quelvane: -j: only a --buffered run converts folders side by side\n"},
      {{"--jobs=4", "-z", "09", "-o", "out"},
       "quelvane: -j: only a --buffered run converts folders side by side\n"},
      {{"--check", "-j", "2"},
       "quelvane: -j: only a --buffered run converts folders side by side\n"},
      {{"--buffered", "-j"}, "quelvane: option -j needs a value\n"},
      {{"--buffered", "-j", "65"},
       "quelvane: -j 65: the number of jobs is one of 0 to 64\n"},
      {{"--buffered", "--jobs=-1"},
       "quelvane: -j -1: the number of jobs is one of 0 to 64\n"},
      {{"--buffered", "-jx"},
       "quelvane: -j x: the number of jobs is one of 0 to 64\n"},
      {{"--buffered", "--jobs="},
       "quelvane: -j : the number of jobs is one of 0 to 64\n"},
      {{"--buffered", "-j", "1000000000000"},
       "quelvane: -j 1000000000000: the number of jobs is one of 0 to 64\n"},
      // A name typed at a prompt is never replaced.
      {{"-z", "09", "--overwrite"},
       "quelvane: --overwrite: only a name given with -o is replaced\n"},
      {{"-o", "out", "--progress"},
       "quelvane: --progress: only an unattended run (-z and -o) shows "
       "progress\n"},
  };
  for (const Case& c : cases) {
    ScratchFolder folder;
    folder.write("folder_name.txt", "");
    auto result = runWith(folder, {"09\nout\n\n", c.arguments});
    EXPECT_EQ(result.status, 2) << c.message;
    EXPECT_EQ(result.errors,
              c.message +
                  "usage: quelvane [-C DIR] [-z ZONE] [-o NAME] [--buffered "
                  "[-j N]]\n"
                  "                [--overwrite] [-v] [--progress]\n"
                  "       quelvane --check [-C DIR] [-z ZONE]\n");
    EXPECT_EQ(result.output, "") << c.message;
    EXPECT_EQ(entriesIn(folder), 1u) << c.message;
  }
}

TEST(CommandLine, HelpAndVersionAnswerAndEnd) {
  ScratchFolder folder;
  for (const char* option : {"-h", "--help"}) {
    auto result = runWith(folder, {"", std::vector<std::string>{option}});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output.rfind("usage: quelvane", 0), 0u);
    for (const char* named :
         {"--buffered", "--jobs", "--overwrite", "--verbose", "--progress",
          "--check", "ROADNTWK.ARC:1234"})
      EXPECT_NE(result.output.find(named), std::string::npos) << named;
    EXPECT_NE(result.output.find("143"), std::string::npos);
  }
  for (const char* option : {"-V", "--version"}) {
    auto result = runWith(folder, {"", std::vector<std::string>{option}});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output.rfind("quelvane ", 0), 0u);
  }
  EXPECT_EQ(entriesIn(folder), 0u);
}

// The files get exactly the name given: one that ends in a two-byte
// character whose second byte is that of a backslash, one of a character
// that only looks like one code page 932 cannot hold, one in a folder.
TEST(CommandLine, TheNameGivenIsTheNameOfTheFiles) {
  for (const std::string name : {"表", "～", "d/out"}) {
    ScratchFolder folder;
    folder.write("folder_name.txt", "");
    folder.write("d/.keep", "");
    auto result =
        runWith(folder, {"", std::vector<std::string>{"-z", "09", "-o", name}});
    EXPECT_EQ(result.status, 0) << name << result.errors;
    EXPECT_TRUE(folder.exists(name + ".mif")) << name;
    EXPECT_TRUE(folder.exists(name + ".mid")) << name;
  }
}

// With -z and -o the run reads no input at all and asks for no key; the
// console shows each prompt with its answer, as a typed one.
TEST(CommandLine, UnattendedRunReadsNoInput) {
  ScratchFolder folder;
  writeMapFolder(folder, "data/A");
  folder.write("data/folder_name.txt", "A\r\n");
  ScratchFolder typed;
  writeMapFolder(typed, "A");
  typed.write("folder_name.txt", "A\r\n");
  auto prompted = runWith(typed, {"09\nout\n\n", std::vector<std::string>{}});
  // Input that would answer otherwise is never read.
  auto result = runWith(
      folder, {"20\nwrong\n\n", std::vector<std::string>{"-C", "data", "-z",
                                                         "09", "-o", "out"}});
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(result.output, prompted.output);
  EXPECT_EQ(folder.read("data/out.mif"), typed.read("out.mif"));
  EXPECT_EQ(folder.read("data/out.mid"), typed.read("out.mid"));
}

// One option answers its prompt; the other prompts read the input.
TEST(CommandLine, OneOptionAnswersOnePrompt) {
  ScratchFolder folder;
  folder.write("folder_name.txt", "");
  auto result =
      runWith(folder, {"out\n\n", std::vector<std::string>{"--zone", " 09 "}});
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_NE(result.output.find("入力）? " + std::string(" 09 ") + "\n"),
            std::string::npos);
  EXPECT_TRUE(folder.exists("out.mif"));
}

// A run that ends otherwise than normally says so on standard error, when
// standard output is not a terminal, naming the file of a file's failure.
TEST(CommandLine, FailureLineOnStandardError) {
  {
    ScratchFolder folder;
    writeMapFolder(folder, "A");
    folder.write("folder_name.txt", "A\r\n" + cp932("地図") + "\r\n");
    auto result = runWith(
        folder, {"", std::vector<std::string>{"-z", "09", "-o", "out"}});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.errors.rfind("quelvane: error 63 at step 78: reading "
                                  "地図\\GYOUSEI\\GYOUSEI.ARC",
                                  0),
              0u)
        << result.errors;
    // The console text stays as it is; the report waits for no key.
    EXPECT_NE(result.output.find("Quelvane [78行]:エラー[63]"),
              std::string::npos);
  }
  {
    ScratchFolder folder;  // the console goes away before the end prompt
    folder.write("folder_name.txt", "");
    auto result = runWith(folder, {"09\n", std::vector<std::string>{}});
    EXPECT_EQ(result.status, 129);
    EXPECT_EQ(result.errors, "quelvane: the console went away at step 6\n");
  }
  {
    ScratchFolder folder;
    folder.write("folder_name.txt", "");
    auto result = runWith(folder, {"9\nout\n\n", std::vector<std::string>{}});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.errors, "quelvane: the zone is not one of 01 to 19\n");
  }
  {
    ScratchFolder folder;  // a normal end says nothing
    folder.write("folder_name.txt", "");
    auto result = runWith(folder, {"09\nout\n\n", std::vector<std::string>{}});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.errors, "");
  }
}

// --buffered writes the same bytes in far fewer system writes, and so does
// it with the folders converted four at a time.
TEST(CommandLine, BufferedWritesGiveTheSameBytes) {
  ScratchFolder folder;
  for (const char* name : {"A", "B", "C"}) writeMapFolder(folder, name);
  folder.write("folder_name.txt", "A\r\nB\r\nC\r\nA\r\n");
  auto plain =
      runWith(folder, {"", std::vector<std::string>{"-z", "09", "-o", "p"}});
  auto buffered = runWith(
      folder,
      {"", std::vector<std::string>{"-z", "09", "-o", "b", "--buffered"}});
  auto jobs =
      runWith(folder, {"", std::vector<std::string>{"-z", "09", "-o", "j",
                                                    "--buffered", "-j", "4"}});
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(buffered.status, 0);
  EXPECT_EQ(jobs.status, 0);
  EXPECT_EQ(folder.read("b.mif"), folder.read("p.mif"));
  EXPECT_EQ(folder.read("b.mid"), folder.read("p.mid"));
  EXPECT_EQ(folder.read("j.mif"), folder.read("p.mif"));
  EXPECT_EQ(folder.read("j.mid"), folder.read("p.mid"));
  // The console shows the same lines but for the name answered.
  std::string shown = buffered.output;
  const size_t name = shown.find("? b\n");
  ASSERT_NE(name, std::string::npos);
  shown.replace(name, 4, "? j\n");
  EXPECT_EQ(jobs.output, shown);
}

}  // namespace
}  // namespace quelvane
