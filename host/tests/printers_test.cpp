/*
 * Checks the commands that list printers and print tickets, and the two helpers that map a printer
 * state and vet a printer name. The helpers run through tables, while the command tests replace
 * the lister or the ticket printer in the command context and compare the answer. Error texts are
 * compared in full, so rewording one in the commands breaks these tests. Requests that get past
 * the argument checks end up in an in-memory recorder, where the tests inspect them.
 */
#include "commands/printers.hpp"
#include "command_fixture.hpp"

namespace qorv::testing {
namespace {

// Stands in for the real printer and keeps requests in the order they arrive, so a test can check
// both what was passed on and that nothing was.
struct RecordingPrinter : TicketPrinter {
  std::vector<TicketPrintRequest> requests;
  void print(TicketPrintRequest request) override { requests.push_back(std::move(request)); }
};

class PrintersTest : public CommandTest {
 protected:
  RecordingPrinter printer;
  // The base set-up runs first, so nothing it does to ctx can replace the recorder. The context
  // holds a plain pointer to a fixture member, and GoogleTest builds a new fixture for each test,
  // so requests start out empty.
  void SetUp() override {
    CommandTest::SetUp();
    ctx.ticket_printer = &printer;
  }
  // Starts from valid arguments and overwrites the given keys, so a case names only what it
  // changes. Keys cannot be removed this way, which is why the missing-key cases spell out their
  // own objects.
  static Json ticket(const Json& changes = Json::object()) {
    Json args = {{"html", "<!DOCTYPE html><p>ticket</p>"},
                 {"number", "20261216-QORV-001"},
                 {"printer", "Counter_58"},
                 {"paperWidthMm", 58}};
    args.update(changes);
    return args;
  }
};

TEST(PrinterState, FollowsTheProtocolStatesAndTreatsRefusalAndUnknownAsStopped) {
  struct Case {
    int ipp;
    bool accepting;
    const char* name;
  };
  // 3, 4 and 5 are the IPP printer states. A queue that refuses jobs is reported as stopped even
  // when it is idle or printing, and so are the values 0 and 6 on either side of that range.
  for (const Case& c : std::vector<Case>{{3, true, "idle"},
                                         {4, true, "printing"},
                                         {5, true, "stopped"},
                                         {3, false, "stopped"},
                                         {4, false, "stopped"},
                                         {0, true, "stopped"},
                                         {6, true, "stopped"}}) {
    EXPECT_STREQ(printer_state_name(printer_state_from_ipp(c.ipp, c.accepting)), c.name) << c.ipp << " " << c.accepting;
  }
}

TEST(PrinterName, AcceptsQueueNamesInAnyScriptAndRefusesWhatCouldNameSomethingElse) {
  std::string devanagari_126, devanagari_129;
  // Each letter takes three bytes in UTF-8, so 42 of them make 126 bytes and one more makes 129.
  // With 127 accepted and 128 refused below, this shows that the limit counts bytes, not
  // characters.
  for (int i = 0; i < 42; ++i) devanagari_126 += "र";
  devanagari_129 = devanagari_126 + "र";
  for (const std::string& name :
       {std::string("Counter_58"), std::string("PDF"), std::string("TM-T20II@front"), std::string(127, 'p'),
        std::string("Reçu_Caisse"), std::string("रसीद"), std::string("caf\xc3\xa9"), std::string("Kasse_🧾"),
        std::string("50%_off"), devanagari_126})
    EXPECT_TRUE(valid_printer_name(name)) << name;
  // The explicit length 5 keeps the zero byte inside the string; without it the name would end at
  // "nul" and be a valid one.
  for (const std::string& name :
       {std::string(""), std::string("two words"), std::string("a/b"), std::string("..\\x"), std::string("q#1"),
        std::string("who?"), std::string("it's"), std::string("\"q\""), std::string("tab\there"), std::string("\x7f"),
        std::string("line\nbreak"), std::string("nul\0x", 5), std::string(128, 'p'), devanagari_129,
        // Malformed UTF-8: a cut sequence, a stray continuation byte, '/' spelt in two bytes, a surrogate,
        // a code point past U+10FFFF, a byte UTF-8 never uses.
        std::string("caf\xc3"), std::string("\x80rt"), std::string("a\xc0\xafz"), std::string("\xed\xa0\x80"),
        std::string("\xf4\x90\x80\x80"), std::string("\xff"),
        // C1 controls: next line, and the terminal's control sequence introducer.
        std::string("a\xc2\x85z"), std::string("\xc2\x9bJ")})
    EXPECT_FALSE(valid_printer_name(name)) << name;
}

TEST_F(PrintersTest, ListAnswersNameDefaultAndStateOfEachPrinter) {
  ctx.list_printers = [] {
    return PrinterList(std::vector<PrinterInfo>{{"Counter_58", true, PrinterState::idle},
                                                {"Office", false, PrinterState::printing},
                                                {"Old", false, PrinterState::stopped}});
  };
  // The arguments are no object, yet the command still answers, so it does not read them. The
  // order of the lister is kept.
  EXPECT_EQ(ok("list_printers", Json::array({"ignored"})), Json::parse(R"([
    {"name":"Counter_58","is_default":true,"state":"idle"},
    {"name":"Office","is_default":false,"state":"printing"},
    {"name":"Old","is_default":false,"state":"stopped"}])"));

  ctx.list_printers = [] { return PrinterList(std::vector<PrinterInfo>{}); };
  EXPECT_EQ(ok("list_printers"), Json::array());
  // An error from the lister reaches the caller word for word, while a context with no lister at
  // all has a message of its own.
  ctx.list_printers = [] { return PrinterList(std::unexpected(std::string("The print service cannot be reached"))); };
  EXPECT_EQ(err("list_printers"), "The print service cannot be reached");
  ctx.list_printers = nullptr;
  EXPECT_EQ(err("list_printers"), "Printers cannot be listed here");
}

TEST_F(PrintersTest, PrintQueuesTheRequestAndAnswersAtOnce) {
  EXPECT_EQ(ok("print_ticket", ticket()), nullptr);
  // 80.0 is accepted since its value is whole, whereas 58.5 is refused in the next test. The
  // number is free text, so spaces and a slash are allowed in it.
  EXPECT_EQ(ok("print_ticket", ticket({{"paperWidthMm", 80.0}, {"number", "CLOSE 3 / DUPLICATE"}})), nullptr);
  EXPECT_EQ(ok("print_ticket", ticket({{"printer", "Reçu_Caisse"}})), nullptr);
  ASSERT_EQ(printer.requests.size(), 3u);
  EXPECT_EQ(printer.requests[0].html, "<!DOCTYPE html><p>ticket</p>");
  EXPECT_EQ(printer.requests[0].number, "20261216-QORV-001");
  EXPECT_EQ(printer.requests[0].printer, "Counter_58");
  EXPECT_EQ(printer.requests[0].paper_width_mm, 58);
  EXPECT_EQ(printer.requests[1].paper_width_mm, 80);
  EXPECT_EQ(printer.requests[1].number, "CLOSE 3 / DUPLICATE");
  EXPECT_EQ(printer.requests[2].printer, "Reçu_Caisse");
}

TEST_F(PrintersTest, PrintArgumentErrorsNameTheKeyAndPrintNothing) {
  struct Case {
    Json args;
    std::string error;
  };
  // With several keys missing, html is the one reported. A wrong type and a wrong value give
  // different messages: "58" as text fails on its type, 57 on its value. The 65-character number
  // is one over the limit.
  const std::vector<Case> cases = {
      {Json::object(), "command print_ticket missing required key html"},
      {{{"html", "x"}, {"number", "1"}, {"printer", "P"}}, "command print_ticket missing required key paperWidthMm"},
      {ticket({{"paperWidthMm", "58"}}),
       "invalid args `paperWidthMm` for command `print_ticket`: invalid type: string, expected a non-negative integer"},
      {ticket({{"paperWidthMm", 57}}), "invalid args `paperWidthMm` for command `print_ticket`: expected 58 or 80"},
      {ticket({{"paperWidthMm", 58.5}}),
       "invalid args `paperWidthMm` for command `print_ticket`: invalid type: floating point `58.5`, expected a "
       "non-negative integer"},
      {ticket({{"printer", ""}}), "invalid args `printer` for command `print_ticket`: not a printer name"},
      {ticket({{"printer", "../../x"}}), "invalid args `printer` for command `print_ticket`: not a printer name"},
      {ticket({{"printer", 3}}),
       "invalid args `printer` for command `print_ticket`: invalid type: integer `3`, expected a string"},
      {ticket({{"html", ""}}), "invalid args `html` for command `print_ticket`: the document is empty"},
      {ticket({{"number", ""}}),
       "invalid args `number` for command `print_ticket`: expected 1 to 64 printable characters"},
      {ticket({{"number", "1\n2"}}),
       "invalid args `number` for command `print_ticket`: expected 1 to 64 printable characters"},
      {ticket({{"number", std::string(65, '1')}}),
       "invalid args `number` for command `print_ticket`: expected 1 to 64 printable characters"},
  };
  for (const auto& c : cases) EXPECT_EQ(err("print_ticket", c.args), c.error) << c.args.dump();
  EXPECT_TRUE(printer.requests.empty());

  // The arguments are valid here, so the missing printer is the only cause of the error.
  ctx.ticket_printer = nullptr;  // --command, fuzzing: no window to print from
  EXPECT_EQ(err("print_ticket", ticket()), "Printing without a dialog needs the desktop window");
}

}  // namespace
}  // namespace qorv::testing
