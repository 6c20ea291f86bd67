/*
 * Exercises parse_accelerator and accelerator_text. Parsing splits the text on '+' and trims
 * spaces. It matches modifier names in any case, maps the CmdOrCtrl spellings to Control and
 * Option to Alt, and ORs them into a bit set. A letter key comes back uppercased. A refusal's
 * message quotes the whole input and the part that failed. accelerator_text writes the modifiers
 * back in Ctrl, Alt, Shift order.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/menu_accelerator.hpp"

namespace moravel::platform {
namespace {

// These are the Modifier values as bytes, so the cases can OR them like the parsed bit set.
constexpr std::uint8_t shift = static_cast<std::uint8_t>(Modifier::Shift);
constexpr std::uint8_t control = static_cast<std::uint8_t>(Modifier::Control);
constexpr std::uint8_t alt = static_cast<std::uint8_t>(Modifier::Alt);

struct Parsed {
  const char* text;
  std::uint8_t modifiers;
  char key;
};

TEST(ParseAccelerator, ReadsModifiersAndKey) {
  const Parsed cases[] = {
      {"CmdOrCtrl+Alt+Shift+O", control | alt | shift, 'O'},
      {"CmdOrCtrl+Q", control, 'Q'},
      {"CmdOrCtrl+R", control, 'R'},
      {"cmdorctrl+r", control, 'R'},
      {"  Ctrl + Shift +  k ", control | shift, 'K'},
      {"Control+1", control, '1'},
      {"CmdOrControl+A", control, 'A'},
      {"CommandOrCtrl+B", control, 'B'},
      {"CommandOrControl+C", control, 'C'},
      {"Option+Z", alt, 'Z'},
      {"ALT+shift+x", alt | shift, 'X'},
      {"Ctrl+Control+P", control, 'P'},  // a modifier named twice is still one modifier
      {"z", 0, 'Z'},
  };
  for (const Parsed& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = parse_accelerator(c.text);
    ASSERT_TRUE(parsed) << parsed.error().message;
    EXPECT_EQ(parsed->modifiers, c.modifiers);
    EXPECT_EQ(parsed->key, c.key);
  }
}

TEST(ParseAccelerator, RefusesWhatItCannotRead) {
  struct Refused {
    const char* text;
    const char* message;
  };
  // In "Ctrl++O" the empty part between the pluses is read as a modifier. A trailing modifier with
  // nothing after it is read as the key, which is why "Shift" is reported as "not a key".
  const Refused cases[] = {
      {"", "invalid accelerator \"\": no key is named"},
      {"Ctrl+", "invalid accelerator \"Ctrl+\": no key is named"},
      {"Ctrl+Shift", "invalid accelerator \"Ctrl+Shift\": \"Shift\" is not a key"},
      {"Super+O", "invalid accelerator \"Super+O\": \"Super\" is not a modifier"},
      {"Ctrl++O", "invalid accelerator \"Ctrl++O\": \"\" is not a modifier"},
      {"Ctrl+F5", "invalid accelerator \"Ctrl+F5\": \"F5\" is not a key"},
      {"Ctrl+Ö", "invalid accelerator \"Ctrl+Ö\": \"Ö\" is not a key"},
      {"Ctrl+@", "invalid accelerator \"Ctrl+@\": \"@\" is not a key"},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = parse_accelerator(c.text);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error().message, c.message);
  }
}

TEST(AcceleratorText, NamesModifiersInAFixedOrder) {
  // The input order is ignored, and the lowercase o comes back as O.
  EXPECT_EQ(accelerator_text(*parse_accelerator("Shift+Alt+CmdOrCtrl+o")), "Ctrl+Alt+Shift+O");
  EXPECT_EQ(accelerator_text(*parse_accelerator("Option+7")), "Alt+7");
  EXPECT_EQ(accelerator_text(*parse_accelerator("q")), "Q");
}

}  // namespace
}  // namespace moravel::platform
