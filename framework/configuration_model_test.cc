/*
 * Tests that build configurationModel objects from argument lists through Parse and check how
 * words become command words and options, how command files are merged, how password values are
 * masked and stop core files, the lookup helpers, the argument-check error texts and a few run
 * settings. Each test builds its own configuration, so no state is shared between tests. Most
 * checks call processControllerArguments first, because the accepted options and their separators
 * decide which options are valid and how their values are read.
 */
#include "framework/configuration_model.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/testing/temp_dir.h"
#include "platform/zpkos/os_env.h"


namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

using Args = std::vector<std::string>;

// A configuration from the arguments after the program path.
std::unique_ptr<configurationModel> Parse(const Args& args) {
  std::vector<const char*> argv{"/opt/q/qlpki_cli"};
  // The c_str pointers stay valid while the constructor runs, since args outlives the call.
  for (const std::string& a : args) argv.push_back(a.c_str());
  return std::make_unique<configurationModel>(static_cast<int>(argv.size()), argv.data());
}


TEST(ConfigurationCommandLine, SplitsCommandWordsOptionsAndValues) {
  struct Case {
    Args args;
    std::vector<std::string> commands;
    std::vector<std::string> options;
  };
  // An option followed by a word without a leading dash takes it as its value, joined by a blank.
  // This holds even when the word is a command word ("--unattended update"). Only one word is
  // taken, so "-l a b" leaves "b" as an option of its own, and a stray word after a command word
  // is also an option.
  const Case cases[] = {
      {{"update", "--local", "c:\\qlpk", "-u"}, {"update"}, {"--local c:\\qlpk", "-u"}},
      {{"--unattended", "update"}, {}, {"--unattended update"}},
      {{"compare", "stray"}, {"compare"}, {"stray"}},
      {{"compare", "-l", "a", "b"}, {"compare"}, {"-l a", "b"}},
      {{"-V"}, {}, {"-V"}},
  };
  for (const Case& c : cases) {
    auto config = Parse(c.args);
    EXPECT_EQ(config->getCommands(), c.commands) << ::testing::PrintToString(c.args);
    EXPECT_EQ(config->getOptions(), c.options) << ::testing::PrintToString(c.args);
  }
}

TEST(ConfigurationCommandLine, WithoutArgumentsOneListCountsAsAccepted) {
  const char* argv[] = {"/opt/q/qlpki_cli_64"};
  configurationModel config(1, argv);
  EXPECT_THAT(config.getCommands(), IsEmpty());
  // Without any argument the count already starts at one accepted list, though no list was
  // processed.
  EXPECT_EQ(config.getAcceptedListCount(), 1);
  // The "_64" ending is gone from the program name but kept in the program path.
  EXPECT_EQ(config.getProgramName(), "/opt/q/qlpki_cli");
  EXPECT_EQ(config.getProgramPath(), "/opt/q/qlpki_cli_64");
  EXPECT_EQ(config.getErrors(false), "\nYou did not enter a command, please try again.");
}

TEST(ConfigurationCommandFile, QuotedBlankStaysInOneValueAndCommandLineWins) {
  TempDir dir("cfg_test");
  // The file mixes "\r\n", an empty line and a quoted blank. The expected words show that the
  // carriage return and the empty line add nothing and that the quotes are removed.
  std::string file = dir.Write("cmds.txt", "update\r\n\n--local=\"/srv/my packs\"\n-u\n");

  auto fromFile = Parse({"-c", file});
  EXPECT_THAT(fromFile->getCommands(), ElementsAre("update"));
  EXPECT_THAT(fromFile->getOptions(), ElementsAre("--local=/srv/my packs", "-u"));
  EXPECT_THAT(fromFile->getCommandLine(), ::testing::EndsWith("\nCommand File: " + file));
  // --local is accepted with "=", so its value is read after the "=" and keeps its blank.
  fromFile->processControllerArguments({{"update", ""}, {"--local", "="}, {"-u", ""}});
  EXPECT_THAT(fromFile->getArgumentValues("--local"), ElementsAre("/srv/my packs"));
  EXPECT_EQ(fromFile->getErrors(false), "");

  // Options of the command line come first, so the file's --local is dropped;
  // the file's words follow the command line's, so its command word becomes
  // the value of the last option before it.
  auto both = Parse({"--commands=" + file, "--local=/mine"});
  EXPECT_THAT(both->getCommands(), IsEmpty());
  EXPECT_THAT(both->getOptions(), ElementsAre("--local=/mine update", "-u"));

  std::string optionsOnly = dir.Write("opts.txt", "--local=\"/srv/my packs\" -u");
  // Here the command word comes before the options, so only the file's --local is dropped and its
  // -u is kept.
  auto wordFirst = Parse({"update", "--local=/mine", "-c", optionsOnly});
  EXPECT_THAT(wordFirst->getOptions(), ElementsAre("--local=/mine", "-u"));
}

TEST(ConfigurationCommandFile, QuotesAndEscapes) {
  TempDir dir("cfg_test");
  // \" is a literal quote and does not open a quoted part; a quote after two
  // backslashes does.
  std::string file = dir.Write("c.txt", "compare --select=\"a b\" --note=x\\\"y \"c d\"");
  auto config = Parse({"-c", file});
  EXPECT_THAT(config->getOptions(), ElementsAre("--select=a b", "--note=x\"y c d"));

  std::string empty = dir.Write("empty.txt", "");
  // A later command file that is empty does not clear the words read from an earlier one.
  auto keepsEarlier = Parse({"-c", file, "-c", empty});
  EXPECT_THAT(keepsEarlier->getCommands(), ElementsAre("compare"));
}

TEST(ConfigurationCommandFile, MissingFileIsReportedByTheArgumentCheck) {
  auto config = Parse({"-c", "/no/such/file"});
  // An unreadable file leaves "-c path" as an ordinary option. The check then reports it as
  // invalid, followed by the stored file error; getErrors(true) allows the missing command word.
  EXPECT_THAT(config->getOptions(), ElementsAre("-c /no/such/file"));
  config->processControllerArguments({{"--latest", ""}});
  EXPECT_EQ(config->getErrors(true),
            "\nInvalid Arguments: -c /no/such/file \nFile /no/such/file not found.");

  // "-c" as the last word names no file, so the command line ends with the label and an empty
  // name.
  auto last = Parse({"update", "-c"});
  EXPECT_THAT(last->getOptions(), ElementsAre("-c"));
  EXPECT_THAT(last->getCommandLine(), ::testing::EndsWith("\nCommand File: "));
}

TEST(ConfigurationCommandLine, LogCopyMasksEveryPasswordValue) {
  TempDir dir("cfg_test");
  std::string file = dir.Write("c.txt", "--io-password=\"file secret\"");
  // Password values come in three forms: joined by "=", given as the next word, and read from a
  // command file. --mm-user is not a password option and stays readable.
  auto config = Parse({"cv", "--mm-password=s3cret,x", "--remote-password", "blank1", "--mm-user=bob",
                       "-c", file});
  std::string logged = config->getCommandLineForLog();
  EXPECT_THAT(logged, Not(HasSubstr("s3cret")));
  EXPECT_THAT(logged, Not(HasSubstr("blank1")));
  EXPECT_THAT(logged, Not(HasSubstr("file secret")));
  EXPECT_THAT(logged, HasSubstr("--mm-password=*** --remote-password *** --mm-user=bob "));
  EXPECT_THAT(logged, HasSubstr("--io-password=*** "));
  // Only the log copy is masked; the plain command line still holds the secret.
  EXPECT_THAT(config->getCommandLine(), HasSubstr("--mm-password=s3cret,x"));

  // A password option that the command does not accept is shown masked in
  // the error text, which is printed and logged.
  config->processControllerArguments({{"cv", ""}, {"--mm-user", "="}});
  EXPECT_THAT(config->getErrors(false), HasSubstr("Invalid Arguments: --mm-password=*** --remote-password *** "));
  EXPECT_THAT(config->getErrors(false), Not(HasSubstr("s3cret")));
}

// A password may begin with "-": it is still the value of the option before
// it, masked in the log copy and in the error text, never an option itself.
TEST(ConfigurationCommandLine, PasswordValueThatLooksLikeAnOption) {
  auto config = Parse({"acquire", "--proxy-password", "-Secret123", "--proxy-user", "bob"});
  EXPECT_THAT(config->getOptions(),
              ElementsAre("--proxy-password -Secret123", "--proxy-user bob"));
  EXPECT_THAT(config->getCommandLineForLog(), Not(HasSubstr("Secret123")));
  EXPECT_THAT(config->getCommandLineForLog(), HasSubstr("--proxy-password *** --proxy-user bob"));
  config->processControllerArguments({{"acquire", ""}});
  std::string errors = config->getErrors(false);
  EXPECT_THAT(errors, Not(HasSubstr("Secret123")));
  EXPECT_THAT(errors, HasSubstr("--proxy-password *** "));

  // With "=" the value is inside the option and the next word is its own.
  auto joined = Parse({"acquire", "--proxy-password=-x", "-u"});
  EXPECT_THAT(joined->getOptions(), ElementsAre("--proxy-password=-x", "-u"));
}

// Counts the requests to stop core files; everything else stays real.
class CoreDumpRecorder : public NORXZPK20::TOSEnvWrapper {
 public:
  // Only DisableCoreDumps is replaced; every other call goes to the real POSIX environment.
  CoreDumpRecorder() : TOSEnvWrapper(NORXZPK20::TOSEnv::Posix()) {}
  int DisableCoreDumps() override {
    ++calls;
    return 0;
  }
  int calls = 0;
};

// A core file could hold the command line in memory. The cases expect core files to be stopped for
// a password option, for a name that only contains "password" (the "-secure" form), and for a -l
// URL that carries user:pw. A plain local path does not stop them.
TEST(ConfigurationCommandLine, APasswordOnTheCommandLineStopsCoreFiles) {
  struct Case {
    Args args;
    bool holdsPassword;
  } cases[] = {
      {{"update", "-u", "-l", "/tmp/pack"}, false},
      {{"acquire", "--proxy-address=p", "--proxy-password=pw"}, true},
      {{"update", "--remote-password", "pw"}, true},
      {{"acquire", "--proxy-password-secure=abc"}, true},
      {{"update", "-l", "ftp://user:pw@host/dir/"}, true},
  };
  for (const Case& c : cases) {
    CoreDumpRecorder recorder;
    // The override lasts for one loop pass, so Parse must run inside it.
    NORXZPK20::TScopedOSEnv scoped(&recorder);
    Parse(c.args);
    // Only whether a call happened is checked, not how often.
    EXPECT_EQ(recorder.calls > 0, c.holdsPassword) << c.args[1];
  }
}

TEST(ConfigurationLookup, FindCountAndSeparator) {
  const std::vector<std::string> options{"--local c:\\y", "-u", "--include=a", "--include=b"};
  // "--local=x" is cut at "=" and the entry "--local c:\\y" at its blank, so both name parts are
  // "--local" and index 0 is found. A prefix such as "--loc" never matches.
  EXPECT_EQ(configurationModel::findArgument("--local=x", options), 0);
  EXPECT_EQ(configurationModel::findArgument("--include", options), 2);
  EXPECT_EQ(configurationModel::findArgument("--loc", options), -1);
  EXPECT_EQ(configurationModel::findArgument("-u", {}), -1);
  EXPECT_EQ(configurationModel::countArgument("--include", options), 2);
  // countArgument cuts the entry at "=" only, so "--local c:\\y" stays whole and does not equal
  // "--local".
  EXPECT_EQ(configurationModel::countArgument("--local", options), 0);  // cut at "=" only
  EXPECT_EQ(configurationModel::findAcceptedArgument("--local c:\\q", {{"-l", " "}, {"--local", "="}}), 1);
  // "--local=b" is found through its name part and "-u" directly, which leaves only "-x".
  EXPECT_THAT(configurationModel::subtractArguments({"-u", "--local=a"}, {"--local=b", "-x", "-u"}),
              ElementsAre("-x"));
}

TEST(ConfigurationLookup, ArgumentValues) {
  auto config = Parse({"update", "--include=a, b,c", "--local=c:\\a,b", "-l", "x,y", "--exclude",
                       "--proxy-password= p,w ", "-s", " k ,m"});
  config->processControllerArguments({{"update", ""}, {"--include", "="}, {"--local", "="}, {"-l", " "},
                                      {"--exclude", "="}, {"--proxy-password", "="}, {"-s", " "}});
  EXPECT_THAT(config->getArgumentValues("--include"), ElementsAre("a", "b", "c"));
  // --local and -l values are paths and are read whole, commas included.
  EXPECT_THAT(config->getArgumentValues("--local"), ElementsAre("c:\\a,b"));
  EXPECT_THAT(config->getArgumentValues("-l"), ElementsAre("x,y"));
  // --exclude is accepted with "=", but the option holds no "=", so it has no value.
  EXPECT_THAT(config->getArgumentValues("--exclude"), IsEmpty());  // no "=" in the option
  EXPECT_THAT(config->getArgumentValues("--missing"), IsEmpty());
  // A password is read whole: its blanks and commas are kept.
  EXPECT_THAT(config->getArgumentValues("--proxy-password"), ElementsAre(" p,w "));  // read whole
  // The blank separator of -s gives " k ,m", which is split at "," and trimmed to "k" and "m".
  EXPECT_THAT(config->getArgumentValues("-s"), ElementsAre("k", "m"));
}

TEST(ConfigurationLookup, Tokenize) {
  using Pieces = std::vector<std::string>;
  EXPECT_EQ(configurationModel::tokenize("$$a$$b$$", "$$"), (Pieces{"a", "b"}));
  EXPECT_EQ(configurationModel::tokenize("$$", "$$"), Pieces{});
  EXPECT_EQ(configurationModel::tokenize("$$a$$$$b", "$$"), (Pieces{"a", "", "b"}));
  EXPECT_EQ(configurationModel::tokenize("plain", "$$"), Pieces{"plain"});
  // splitAtComma follows tokenize's rules with ",": the leading comma is dropped, an empty middle
  // piece stays and the empty rest after the last comma is not a piece.
  EXPECT_EQ(configurationModel::splitAtComma("a,,b,"), (Pieces{"a", "", "b"}));
  EXPECT_EQ(configurationModel::splitAtComma(",x"), Pieces{"x"});
}

TEST(ConfigurationLookup, OsNoneAsksForTheLatestUpdates) {
  // "none" only has to be one of the --os values; "windows" next to it still adds --latest at the
  // end.
  auto config = Parse({"acquire", "--os=none,windows"});
  config->processControllerArguments({{"acquire", ""}, {"--os", "="}, {"-o", " "}});
  config->processOSArgument();
  EXPECT_THAT(config->getOptions(), ElementsAre("--os=none,windows", "--latest"));

  auto latest = Parse({"acquire", "-o", "none", "-L"});
  latest->processControllerArguments({{"acquire", ""}, {"-o", " "}});
  latest->processOSArgument();
  // -L is already given, so nothing is added.
  EXPECT_THAT(latest->getOptions(), ElementsAre("-o none", "-L"));
}

TEST(ConfigurationControllerArguments, CommandWordsDecideWhichListsAreAccepted) {
  auto config = Parse({"compare", "-r"});
  // The list's command words hold no "compare", so it is rejected and neither the count nor the
  // accepted options change.
  EXPECT_FALSE(config->processControllerArguments({{"acquire", ""}, {"-r", ""}, {"--os", "="}}));
  EXPECT_EQ(config->getAcceptedListCount(), 0);
  EXPECT_THAT(config->getAcceptedOptions(), IsEmpty());

  EXPECT_TRUE(config->processControllerArguments({{"compare", ""}, {"-r", ""}, {"--local", "="}}));
  // The list matches through "compare"; its --local with a blank does not replace the accepted
  // "=", and only "-x" is new.
  EXPECT_TRUE(config->processControllerArguments({{"co", ""}, {"compare", ""}, {"--local", " "}, {"-x", ""}}));
  EXPECT_EQ(config->getAcceptedListCount(), 2);
  // The first list's separator of --local stays; command words never join.
  EXPECT_EQ(config->getAcceptedOptions(),
            (ControllerOptionList{{"-r", ""}, {"--local", "="}, {"-x", ""}}));
  EXPECT_EQ(config->getSeparator("--local"), "=");
  // getSeparator matches the exact name, so a prefix gets "".
  EXPECT_EQ(config->getSeparator("--loc"), "");

  auto noWord = Parse({"-V"});
  // With no command word given, any list is accepted.
  EXPECT_TRUE(noWord->processControllerArguments({{"acquire", ""}, {"-V", ""}}));
}

TEST(ConfigurationArgumentCheck, ManyRepeatedOptionsOfACommandFile) {
  // Each repetition is reported as before; the check stays linear, so a
  // command file of 40,000 options is read at once.
  TempDir dir("cfg_test");
  std::string words = "update\n";
  for (int i = 0; i < 20000; ++i) words += "-x\n--local=/srv/p" + std::to_string(i) + "\n";
  auto config = Parse({"-c", dir.Write("many.txt", words)});
  // Only the first of the 20000 --local options is kept, while every -x is kept so that each
  // repetition can be reported.
  ASSERT_EQ(config->getOptions().size(), 20001u);  // the first --local, and every -x
  EXPECT_EQ(config->getOptions()[1], "--local=/srv/p0");
  config->processControllerArguments({{"update", ""}, {"-x", ""}, {"--local", "="}});
  std::string expected;
  for (int i = 0; i < 20000; ++i) expected += "\nToo many occurences of an argument: -x\n";
  EXPECT_EQ(config->getErrors(false), expected);
}

TEST(ConfigurationArgumentCheck, Errors) {
  const ControllerOptionList accepted{{"update", ""}, {"--local", "="}, {"-l", " "}, {"--latest", ""},
                                      {"-u", ""}};
  struct Case {
    Args args;
    std::string errors;
  };
  // The cases cover the error texts: a missing "=" value, a value given to an option that takes
  // none, a repeated option reported once per occurrence, an unknown option, and an options-only
  // run that needs a command word.
  const Case cases[] = {
      {{"update", "--local=x", "-u"}, ""},
      {{"update", "--local"},
       "\nExpected a different argument seperator for: --local or you did not supply a modifier where "
       "one was required.\n"},
      {{"update", "--latest=yes"}, "\nYou gave a modifier to an argument: --latest that was not expecting it.\n"},
      {{"update", "--latest", "--latest"},
       "\nToo many occurences of an argument: --latest\n\nToo many occurences of an argument: --latest\n"},
      {{"update", "--bogus=1", "-u"}, "\nInvalid Arguments: --bogus=1 "},
      {{"--latest"}, "\nYou did not enter a command, please try again."},
  };
  for (const Case& c : cases) {
    auto config = Parse(c.args);
    config->processControllerArguments(accepted);
    EXPECT_EQ(config->getErrors(false), c.errors) << ::testing::PrintToString(c.args);
  }
  // The same options-only run passes once a missing command word is allowed.
  auto noCommandAllowed = Parse({"--latest"});
  noCommandAllowed->processControllerArguments(accepted);
  EXPECT_EQ(noCommandAllowed->getErrors(true), "");

  // A word that no list accepts.
  auto unknown = Parse({"frobnicate", "-u"});
  unknown->processControllerArguments(accepted);
  // An unknown command word is reported by itself; the -u after it is accepted.
  EXPECT_EQ(unknown->getErrors(false), "\nInvalid command given, you entered: frobnicate ");
}

TEST(ConfigurationSettings, MachineTypeAndBootableArguments) {
  auto config = Parse({"compare"});
  config->setMTM("7979");
  // "7979" is shorter than 5 characters and is returned as it is; "7979AC1" is cut to its first 4.
  EXPECT_EQ(config->getMachineType(), "7979");
  config->setMTM("7979AC1");
  EXPECT_EQ(config->getMachineType(), "7979");

  auto bootable = Parse({"bootable", "--local=c:\\x", "--select=a b", "plain"});
  // The arguments after "bootable" are collected with a blank after each. The value after "=" is
  // quoted unless the option starts with "--local", and a word without "=" is taken unchanged.
  EXPECT_EQ(bootable->getBootableArguments(), "--local=c:\\x --select=\"a b\" plain ");
}

}  // namespace
