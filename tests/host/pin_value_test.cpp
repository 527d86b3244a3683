// Reading pin values in the pins' own units, choice lists and numbers.
#include "host/pin_value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "host/choice_list.h"
#include "host/ox_interfaces.h"

namespace {

using orvex::PinDescription;
using orvex::PinValue;

// Every pin is number 7 named "P", which is why the refusal messages below quote "pin 7 'P'". A
// null default_text means no default: has_default is false and the text stays empty. Choices are
// parsed only for an enum pin with a non-empty list. An enum pin built without a list therefore
// has no choices, and the tests below accept any whole number in the 16-bit range for it.
PinDescription Pin(int32_t datatype, const char* list = "", const char* default_text = nullptr) {
  PinDescription pin;
  pin.number = 7;
  pin.name = "P";
  pin.datatype = datatype;
  pin.value_list = list;
  pin.has_default = default_text != nullptr;
  pin.default_text = default_text ? default_text : "";
  std::string error;
  // A failed parse is reported with EXPECT rather than ASSERT, because ASSERT cannot be used in a
  // function that returns a value.
  if (datatype == ox2::DT_ENUM && *list) {
    EXPECT_TRUE(orvex::ParseChoiceList(list, pin.choices, error)) << error;
  }
  return pin;
}

// A bare label takes its position: in "OFF,ON", ON is 1. A "label=number" item takes its number,
// with the spaces around '=' trimmed, as in "Big = 64". An item whose number is not a number is
// refused, and the error quotes the whole item.
TEST(ChoiceListTest, BareLabelsTakeTheirPositionAndNumberedOnesTheirNumber) {
  std::vector<orvex::Choice> choices;
  std::string error;
  ASSERT_TRUE(orvex::ParseChoiceList("OFF,ON", choices, error));
  ASSERT_EQ(choices.size(), 2u);
  EXPECT_EQ(choices[1].label, "ON");
  EXPECT_EQ(choices[1].value, 1);
  // The same vector is reused, so the size of 4 requires this call to replace the earlier two
  // choices rather than append to them.
  ASSERT_TRUE(orvex::ParseChoiceList("1=1,2=2,4=4,Big = 64", choices, error));
  ASSERT_EQ(choices.size(), 4u);
  EXPECT_EQ(choices[2].label, "4");
  EXPECT_EQ(choices[2].value, 4);
  EXPECT_EQ(choices[3].label, "Big");
  EXPECT_EQ(choices[3].value, 64);
  EXPECT_FALSE(orvex::ParseChoiceList("A=x", choices, error));
  EXPECT_NE(error.find("'A=x'"), std::string::npos) << error;
}

TEST(PinValueTest, ReadsValuesInThePinsOwnUnits) {
  // The fifteen labels sit at positions 0 to 14. "4" is at position 10, and "40" is at position
  // 14.
  const char* rates = "1/100,1/50,1/25,1/10,1/5,1/3,1/2,1,2,3,4,6,10,20,40";
  struct Case {
    PinDescription pin;
    const char* text;
    float sample;
    int32_t integer;
  };
  // A sample pin takes a tenth of the typed number: "6" gives 0.6 and " 10 " gives 1.0, with the
  // spaces ignored. "3.4e39" still fits once divided. Labels match without regard to case. On the
  // rates list, "4" finds the label at position 10 before it is read as a number, while "14",
  // which is no label, is read as the position 14. A bool pin takes "on" or any nonzero whole
  // number as 1.
  const Case cases[] = {
      {Pin(ox2::DT_FSAMPLE), "6", 0.6f, 0},
      {Pin(ox2::DT_FSAMPLE), "0.68", 0.068f, 0},
      {Pin(ox2::DT_FSAMPLE), "-1e1", -1.0f, 0},
      {Pin(ox2::DT_FSAMPLE), " 10 ", 1.0f, 0},
      {Pin(ox2::DT_FSAMPLE), "3.4e39", 3.4e38f, 0},
      {Pin(ox2::DT_FSAMPLE), "-3.4028235e39", -std::numeric_limits<float>::max(),
       0},  // rounds to the largest
      {Pin(ox2::DT_ENUM, "Sine,Triangle"), "Triangle", 0.0f, 1},
      {Pin(ox2::DT_ENUM, "Sine,Triangle"), "triangle", 0.0f, 1},
      {Pin(ox2::DT_ENUM, "Sine,Triangle"), "0", 0.0f, 0},
      {Pin(ox2::DT_ENUM, "OFF,ON"), "ON", 0.0f, 1},
      {Pin(ox2::DT_ENUM, "1=1,2=2,4=4,8=8"), "8", 0.0f, 8},
      {Pin(ox2::DT_ENUM, rates), "4", 0.0f, 10},  // a label before a number
      {Pin(ox2::DT_ENUM, rates), "1/3", 0.0f, 5},
      {Pin(ox2::DT_ENUM, rates), "14", 0.0f, 14},
      {Pin(ox2::DT_ENUM), "-3", 0.0f, -3},
      {Pin(ox2::DT_INT), "123456", 0.0f, 123456},
      {Pin(ox2::DT_BOOL), "on", 0.0f, 1},
      {Pin(ox2::DT_BOOL), "5", 0.0f, 1},
      {Pin(ox2::DT_BOOL), "0", 0.0f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    PinValue value;
    std::string error;
    ASSERT_TRUE(orvex::ParsePinValue(c.pin, c.text, value, error)) << error;
    // The compare is exact: "0.68" must give precisely 0.068f, the float nearest the decimal
    // tenth.
    EXPECT_EQ(value.sample, c.sample);
    EXPECT_EQ(value.integer, c.integer);
  }
}

// "nan", "0x10", the empty text and "1e999" all count as no number. "1e40" and "1e300" are numbers
// whose tenth, such as 1e39, exceeds the largest float. An enum "2" on two choices is past
// position 1. A bare enum pin takes only -32768 to 32767.
TEST(PinValueTest, RefusesWhatThePinCannotTake) {
  struct Case {
    PinDescription pin;
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {Pin(ox2::DT_FSAMPLE), "abc", "pin 7 'P' takes a number, not 'abc'"},
      {Pin(ox2::DT_FSAMPLE), "", "takes a number"},
      {Pin(ox2::DT_FSAMPLE), "nan", "takes a number"},
      {Pin(ox2::DT_FSAMPLE), "1e999", "takes a number"},
      {Pin(ox2::DT_FSAMPLE), "0x10", "takes a number"},
      {Pin(ox2::DT_FSAMPLE), "1e40", "pin 7 'P': 1e40 is beyond what a 32-bit float holds"},
      {Pin(ox2::DT_FSAMPLE), "-3.5e39", "beyond what a 32-bit float holds"},
      {Pin(ox2::DT_FSAMPLE), "3.40282357e39", "beyond what a 32-bit float holds"},  // rounds to infinity
      {Pin(ox2::DT_FSAMPLE), "1e300", "beyond what a 32-bit float holds"},
      {Pin(ox2::DT_ENUM, "Sine,Triangle"), "Square", "'Square' is not one of its choices (Sine, Triangle)"},
      {Pin(ox2::DT_ENUM, "Sine,Triangle"), "2", "not one of its choices"},
      {Pin(ox2::DT_ENUM, "1=1,2=2,4=4"), "3", "not one of its choices"},
      {Pin(ox2::DT_ENUM), "40000", "outside the range -32768 to 32767"},
      {Pin(ox2::DT_INT), "1.5", "takes a whole number"},
      {Pin(ox2::DT_BOOL), "maybe", "takes on, off or a whole number"},
      {Pin(ox2::DT_HOST_VALUE), "1", "has data type 1, which the host cannot set"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    PinValue value;
    std::string error;
    EXPECT_FALSE(orvex::ParsePinValue(c.pin, c.text, value, error));
    // Only a fragment of each message is required, so the full text may carry more.
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

// A choice pin's default text is its number, never its label, which is why "ON" is refused. A
// sample pin's default is scaled like typed text, so "8" gives 0.8. A pin with no default reads as
// zero.
TEST(PinValueTest, DefaultTextsOfChoicePinsAreNumbers) {
  const char* rates = "1/100,1/50,1/25,1/10,1/5,1/3,1/2,1,2,3,4,6,10,20,40";
  struct Case {
    PinDescription pin;
    bool readable;
    float sample;
    int32_t integer;
  };
  const Case cases[] = {
      {Pin(ox2::DT_ENUM, rates, "10"), true, 0.0f, 10},  // position 10, the choice "4"
      {Pin(ox2::DT_ENUM, "1=1,2=2,4=4", "4"), true, 0.0f, 4},
      {Pin(ox2::DT_ENUM, "OFF,ON", "0"), true, 0.0f, 0},
      {Pin(ox2::DT_FSAMPLE, "", "0.0"), true, 0.0f, 0},
      {Pin(ox2::DT_FSAMPLE, "", "8"), true, 0.8f, 0},
      {Pin(ox2::DT_FSAMPLE), true, 0.0f, 0},  // no default: zero
      {Pin(ox2::DT_ENUM, "OFF,ON", "ON"), false, 0.0f, 0},
      {Pin(ox2::DT_FSAMPLE, "", "loud"), false, 0.0f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pin.default_text);
    PinValue value;
    std::string error;
    EXPECT_EQ(orvex::ParseDefaultValue(c.pin, value, error), c.readable) << error;
    if (!c.readable) {
      // The error quotes the default text, so the message shows which default could not be read.
      EXPECT_NE(error.find("default '" + c.pin.default_text + "'"), std::string::npos) << error;
      continue;
    }
    EXPECT_EQ(value.sample, c.sample);
    EXPECT_EQ(value.integer, c.integer);
  }
  // PinValueText goes the other way: integer 10 on the rates list shows the label "4", and the
  // sample 0.6 shows ten times itself, "6".
  EXPECT_EQ(orvex::PinValueText(Pin(ox2::DT_ENUM, rates), PinValue{0.0f, 10}), "4");
  EXPECT_EQ(orvex::PinValueText(Pin(ox2::DT_FSAMPLE), PinValue{0.6f, 0}), "6");
}

// A control's number gives the module what the same number typed gives:
// 1.2 typed is 0.12 for the module, where a tenth of the float 1.2 rounds
// to the next float above.
TEST(PinValueTest, ANumberFromAHostControlMeansWhatTheSameTextMeans) {
  const PinDescription sample = Pin(ox2::DT_FSAMPLE);
  // Each text is read from a float made by std::stof and compared with the same text parsed, so
  // both paths must land on the same float.
  for (const char* text : {"1.2", "0.68", "0.33", "6", "0", "-2.5", "100", "0.001", "1e-7", "3.4e38"}) {
    SCOPED_TRACE(text);
    PinValue typed;
    std::string error;
    ASSERT_TRUE(orvex::ParsePinValue(sample, text, typed, error)) << error;
    EXPECT_EQ(orvex::PinValueFromNumber(sample, std::stof(text)).sample, typed.sample);
  }
  EXPECT_NE(static_cast<float>(1.2f / 10.0), orvex::PinValueFromNumber(sample, 1.2f).sample)
      << "the float itself would round differently";
  // A sample pin passes NaN and infinity through unchanged, with no range check.
  EXPECT_TRUE(std::isnan(orvex::PinValueFromNumber(sample, NAN).sample));
  EXPECT_EQ(orvex::PinValueFromNumber(sample, INFINITY).sample, INFINITY);

  struct Case {
    int32_t datatype;
    float number;
    int32_t integer;
  };
  // Whole-number pins round to nearest: 2.6 gives 3, -1.4 gives -1 and -70000.4 gives -70000. They
  // clamp to their range: 1e9 gives 32767 on an enum and 1e12 gives INT32_MAX on an int. NaN and
  // -infinity give 0, not the low bound. A bool pin gives 1 for any nonzero number, 0.25 and -3
  // included.
  const Case whole[] = {
      {ox2::DT_ENUM, 2.0f, 2},         {ox2::DT_ENUM, 2.6f, 3},          {ox2::DT_ENUM, -1.4f, -1},
      {ox2::DT_ENUM, 1e9f, 32767},     {ox2::DT_ENUM, -1e9f, -32768},    {ox2::DT_ENUM, NAN, 0},
      {ox2::DT_INT, 1e12f, INT32_MAX}, {ox2::DT_INT, -70000.4f, -70000}, {ox2::DT_INT, -INFINITY, 0},
      {ox2::DT_BOOL, 0.0f, 0},         {ox2::DT_BOOL, 0.25f, 1},         {ox2::DT_BOOL, -3.0f, 1},
  };
  for (const Case& c : whole) {
    SCOPED_TRACE(c.number);
    // Each pin is made without a list, so the enum cases clamp to the 16-bit range rather than to
    // any choices.
    EXPECT_EQ(orvex::PinValueFromNumber(Pin(c.datatype), c.number).integer, c.integer);
  }
}

}  // namespace
