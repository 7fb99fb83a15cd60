#include "run/run_conversion.h"

#include "layers/layers.h"
#include "run/folder_list.h"
#include "run/mif_header.h"
#include "values/values.h"

namespace quelvane {

namespace {

// "ダウンロードデータ変換専用"
constexpr std::string_view kBanner1 =
    "\x83\x5f\x83\x45\x83\x93\x83\x8d\x81\x5b\x83\x68\x83\x66\x81\x5b\x83\x5e"
    "\x95\xcf\x8a\xb7\x90\xea\x97\x70";
// "国土地理院数値地図２５００　変換(ラインデータのみ)"
constexpr std::string_view kBanner2 =
    "\x8d\x91\x93\x79\x92\x6e\x97\x9d\x89\x40\x90\x94\x92\x6c\x92\x6e\x90\x7d"
    "\x82\x51\x82\x54\x82\x4f\x82\x4f\x81\x40\x95\xcf\x8a\xb7("
    "\x83\x89\x83\x43\x83\x93\x83\x66\x81\x5b\x83\x5e\x82\xcc\x82\xdd)";
// "日本直角座標系№　（01,02,……,19の内１個入力）"
constexpr std::string_view kZonePrompt =
    "\x93\xfa\x96\x7b\x92\xbc\x8a\x70\x8d\xc0\x95\x57\x8c\x6e\x87\x82\x81\x40"
    "\x81\x69"
    "01,02,\x81\x63\x81\x63,19\x82\xcc\x93\xe0\x82\x50\x8c\xc2\x93\xfc\x97\xcd"
    "\x81\x6a";
// "出力ファイル名"
constexpr std::string_view kNamePrompt =
    "\x8f\x6f\x97\xcd\x83\x74\x83\x40\x83\x43\x83\x8b\x96\xbc";
// "終了　(Push Enter key) "
constexpr std::string_view kEndPrompt =
    "\x8f\x49\x97\xb9\x81\x40(Push Enter key) ";

// The driver's steps (layers/run_steps.h).
namespace step = driver_step;
constexpr int kInput = static_cast<int>(OpenMode::kInput);
constexpr int kOutput = static_cast<int>(OpenMode::kOutput);

// Removes an output channel's file when the run ends before keep().
class OutputGuard {
 public:
  OutputGuard(FileChannels& channels, int channel)
      : channels_(channels), channel_(channel) {}
  ~OutputGuard() {
    if (!kept_) channels_.discardOutput(channel_);
  }
  OutputGuard(const OutputGuard&) = delete;
  OutputGuard& operator=(const OutputGuard&) = delete;
  void keep() { kept_ = true; }

 private:
  FileChannels& channels_;
  int channel_;
  bool kept_ = false;
};

}  // namespace

bool isOutputName(std::string_view name) {
  // The last character, whole: 0x5C is also the second byte of many
  // two-byte characters (表 is 0x95 0x5C), which end no folder.
  size_t last = 0;
  for (size_t at = 0; at < name.size(); at += cp932CharacterLength(name, at))
    last = at;
  return !name.empty() && name.substr(last) != "/" && name.substr(last) != "\\";
}

void runConversion(ConsolePort& console, FileChannels& channels,
                   const FolderJobs& jobs) {
  ConversionRun run;
  console.beginStep(step::kBanner1);
  console.printLine(kBanner1);
  console.beginStep(step::kBanner2);
  console.printLine(kBanner2);
  console.beginStep(step::kZonePrompt);
  run.zoneText = console.promptLine(kZonePrompt);
  console.beginStep(step::kNamePrompt);
  run.outputBase = console.promptLine(kNamePrompt, isOutputName);

  console.beginStep(step::kOpenFolderList);
  channels.openChannel(kFolderListName, kInput, kShareReadWrite,
                       channel::kFolderList);
  console.beginStep(step::kCreateMif);
  const std::string mifName = concatText(run.outputBase, ".mif");
  const std::string midName = concatText(run.outputBase, ".mid");
  if (const FileSystem::Replacement mif = channels.foreseeOutput(mifName);
      mif.removes && !mif.failure) {
    // Replacing, the old .mif goes here and the old .mid at step 70: the
    // .mif goes only when the run can come that far, so that a run that
    // ends at the zone or is refused the .mid costs no old file.  Each
    // ends as it would after the header, at the same step.
    if (!isZoneCode(run.zoneText)) endForZoneNotInTable(console, channels);
    if (const FileSystem::Replacement mid = channels.foreseeOutput(midName);
        mid.failure) {
      console.beginStep(step::kCreateMid);
      channels.refuseOutput(midName, mid.failure);
    }
  }
  channels.openChannel(mifName, kOutput, kShareRead, channel::kMif);
  writeMifHeader(console, channels, run.zoneText);
  console.tally().zone = run.zoneText;
  console.beginStep(step::kCreateMid);
  {
    // A .mif holding only its header would make the next run fail with 64
    // at step 12: when the .mid cannot be created, the .mif this run
    // created goes too.
    OutputGuard mif(channels, channel::kMif);
    channels.openChannel(midName, kOutput, kShareRead, channel::kMid);
    mif.keep();
  }

  // The end test runs before every read: one pass per line, none for an
  // empty list.
  if (jobs.workers > 1) {
    convertFoldersSideBySide(console, channels, run.folderText, jobs);
  } else {
    for (;;) {
      console.beginStep(step::kTestListEnd);
      if (channels.atEnd(channel::kFolderList)) break;
      console.beginStep(step::kReadFolderLine);
      channels.readLine(channel::kFolderList, run.folderText);
      console.beginStep(step::kShowFolder);
      console.printText(run.folderText);
      convertFolderLayers(console, channels, run.folderText);
      ++console.tally().folders;
      console.beginStep(step::kNextFolder);
    }
  }

  console.beginStep(step::kEndPrompt);
  console.setCloseReason(EndReason::kFinished);
  run.endAnswer = console.promptLine(kEndPrompt);
  console.beginStep(step::kCloseChannels);
  channels.closeAll();
  console.beginStep(step::kEndRun);
  endRun(EndReason::kFinished);
}

}  // namespace quelvane
