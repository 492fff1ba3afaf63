// A large file is read where it lies. Another program may cut it short or
// rewrite it meanwhile: the reader then reads zeros, not past the end of
// the file into a fault that ends the program, and learns the file changed.
#include "files/mapped_file.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#ifndef _WIN32

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

void WriteFile(const std::filesystem::path &file, const std::string &content) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << content;
}

std::string Content(size_t size) {
  std::string text(size, ' ');
  for (size_t i = 0; i < size; ++i)
    text[i] = static_cast<char>('a' + i % 26);
  return text;
}

TEST(MappedFile, HoldsTheFileAsItIs) {
  TempDir folder;
  const std::string content = Content(3 * 4096 + 17);
  WriteFile(folder / "scene.json", content);
  const auto mapped = hostemu::MappedFile::open(folder / "scene.json");
  ASSERT_NE(mapped, nullptr);
  EXPECT_EQ(mapped->text(), content);
  EXPECT_FALSE(mapped->changed());
}

TEST(MappedFile, AFileCutShortReadsAsZerosAndShowsItChanged) {
  TempDir folder;
  const std::filesystem::path file = folder / "scene.json";
  const std::string content = Content(64 * 4096);
  WriteFile(file, content);
  const auto mapped = hostemu::MappedFile::open(file);
  ASSERT_NE(mapped, nullptr);
  std::filesystem::resize_file(file, 4096);
  const std::string_view text = mapped->text();
  ASSERT_EQ(text.size(), content.size());
  EXPECT_EQ(text.substr(0, 4096), std::string_view(content).substr(0, 4096));
  // Every page past the new end, read where a parser would read it.
  size_t zeros = 0;
  for (size_t at = 4096; at < text.size(); at += 1000)
    zeros += text[at] == '\0';
  EXPECT_EQ(zeros, (text.size() - 4096 + 999) / 1000);
  EXPECT_TRUE(mapped->changed());
}

TEST(MappedFile, AFileRewrittenMeanwhileShowsItChanged) {
  TempDir folder;
  const std::filesystem::path file = folder / "scene.json";
  WriteFile(file, Content(10'000));
  const auto mapped = hostemu::MappedFile::open(file);
  ASSERT_NE(mapped, nullptr);
  WriteFile(file, Content(20'000));
  EXPECT_TRUE(mapped->changed());
}

TEST(MappedFile, WhatCannotBeMappedIsLeftToReading) {
  TempDir folder;
  WriteFile(folder / "empty.json", "");
  EXPECT_EQ(hostemu::MappedFile::open(folder / "empty.json"), nullptr);
  EXPECT_EQ(hostemu::MappedFile::open(folder.path()), nullptr);
  EXPECT_EQ(hostemu::MappedFile::open(folder / "missing.json"), nullptr);
}

// A fault outside any mapping of the reader's is none of its business: the
// program ends as it would have without the reader's handler.
TEST(MappedFileDeathTest, OtherBusErrorsStillEndTheProgram) {
  TempDir folder;
  WriteFile(folder / "scene.json", Content(4096));
  const auto mapped = hostemu::MappedFile::open(folder / "scene.json");
  ASSERT_NE(mapped, nullptr);
  EXPECT_DEATH(std::raise(SIGBUS), "");
}

}  // namespace

#endif
