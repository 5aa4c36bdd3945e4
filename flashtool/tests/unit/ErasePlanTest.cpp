/*
 * Checks the text commands derived from typed erase settings. planPreserveErase turns an interval
 * into steps: with '-' the interval is kept and the rest of 0x2000 to 0x7FFFF is erased, with '~'
 * the named ranges themselves are erased. eraseCommandFor builds a single command from an erase
 * size and an address. The helpers expand sector and block ranges into expected lists, and a
 * rejected interval must leave an error text and no steps.
 */
#include "core/ErasePlan.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

QStringList sectors(quint32 from, quint32 to)  // inclusive, 4 KB steps
{
    QStringList out;
    // Both ends are included, so 0x2000 to 0x7000 gives six commands. The trailing space and
    // lower-case hex digits belong to the expected text.
    for (quint32 a = from; a <= to; a += 0x1000)
        out << QStringLiteral("era4k%1 ").arg(a, 0, 16);
    return out;
}

QStringList blocks(quint32 from, quint32 to)
{
    QStringList out;
    for (quint32 b = from; b <= to; b += 0x10000)
        out << QStringLiteral("er64k%1 ").arg(b, 0, 16);
    return out;
}

QStringList commands(const PreErasePlan& p)
{
    QStringList out;
    for (const EraseStep& s : p.steps)
        out << s.command;
    return out;
}

}  // namespace

TEST(ErasePlan, PreserveIntervalsGiveTheirCommandLists)
{
    // A kept interval widens to whole 4 KB sectors: 8800-9000 keeps 0x8000 to 0x9FFF, just as
    // 8000-9FFF does. A 64 KB block that is only partly kept is erased by sectors, as 12000-35FFF
    // shows with 10000, 11000 and 36000 to 3F000. The lowest block goes by sectors too, because
    // erasing starts at 0x2000.
    const struct {
        const char* text;
        QStringList commands;
        bool closingLine;
    } cases[] = {
        {"8000-9FFF", sectors(0x2000, 0x7000) + sectors(0xA000, 0xF000) + blocks(0x10000, 0x70000), true},
        {"8800-9000", sectors(0x2000, 0x7000) + sectors(0xA000, 0xF000) + blocks(0x10000, 0x70000), true},
        {"12000-35FFF",
         sectors(0x2000, 0xF000) + sectors(0x10000, 0x11000) + sectors(0x36000, 0x3F000) + blocks(0x40000, 0x70000),
         true},
        {"10000-2FFFF", sectors(0x2000, 0xF000) + blocks(0x30000, 0x70000), true},
        {"9000-30000", sectors(0x2000, 0x8000) + sectors(0x31000, 0x3F000) + blocks(0x40000, 0x70000), true},
        {" 0x9000 - 9fff ", sectors(0x2000, 0x8000) + sectors(0xA000, 0xF000) + blocks(0x10000, 0x70000), true},
        {"2000~2FFF,5000~5FFF", {"era4k2000 ", "era4k5000 "}, true},
        {"2800~3100", {"era4k2000 "}, false},
        {"2000~4000", sectors(0x2000, 0x4000), false},
    };
    for (const auto& c : cases) {
        const PreErasePlan p = planPreserveErase(QString::fromLatin1(c.text));
        EXPECT_TRUE(p.error.isEmpty()) << c.text << ": " << p.error.toStdString();
        EXPECT_EQ(commands(p), c.commands) << c.text;
        EXPECT_EQ(p.closingLine, c.closingLine) << c.text;
    }
    // Six sectors below the kept part, six above it and seven blocks make 19.
    EXPECT_EQ(commands(planPreserveErase("8000-9FFF")).size(), 19);
}

TEST(ErasePlan, BlocksAreMarkedForTheLongerPause)
{
    const PreErasePlan p = planPreserveErase("12000-35FFF");
    // This plan holds 26 sector steps and 4 block steps, so the flag is checked for both values.
    for (const EraseStep& s : p.steps)
        EXPECT_EQ(s.block, s.command.startsWith("er64k")) << s.command.toStdString();
}

TEST(ErasePlan, RejectedReversedAndMalformedIntervalsSendNothing)
{
    // One bad range voids the whole list: 2000~2FFF,6000~5000 yields no step for its good first
    // half. Errors for '~' quote the offending range, while those for '-' are fixed texts.
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"", "Please write the address interval to preserve"},
        {"9000-3000", "The address interval to preserve is reversed"},
        {"30000-12000", "The address interval to preserve is reversed"},
        {"1000-5000", "The address interval to preserve is not valid"},
        {"9000-80000", "The address interval to preserve is not valid"},
        {"9000-10000", "The address interval to preserve is not valid"},
        {"9000-", "The address interval to preserve is not valid"},
        {"90g0-9fff", "The address interval to preserve is not valid"},
        {"1-2-3", "The address interval to preserve is not valid"},
        {"5000~4000", "The address range to erase is reversed: 5000~4000"},
        {"2000~2FFF,5000", "The address range to erase is not valid: 5000"},
        {"2000~2FFF,6000~5000", "The address range to erase is reversed: 6000~5000"},
        {"2000~zz", "The address range to erase is not valid: 2000~zz"},
        {"9000", "The address interval to preserve is not valid"},
    };
    for (const auto& c : cases) {
        const PreErasePlan p = planPreserveErase(QString::fromLatin1(c.text));
        EXPECT_EQ(p.error, QString::fromLatin1(c.error)) << c.text;
        EXPECT_TRUE(p.steps.isEmpty()) << c.text;
    }
}

TEST(ErasePlan, SingleEraseCommandsByEntry)
{
    // The address is not trimmed here, unlike in the interval parser, and must be hexadecimal
    // throughout, so a000 er512 cannot put a second command on the line.
    const struct {
        const char* entry;
        const char* address;
        bool workers;
        const char* command;
        const char* error;
    } cases[] = {
        {"512k", "", false, "er512 ", ""},
        {"512k", "", true, "er512", ""},
        {"256k", "", false, "er256", ""},
        {"256k", "", true, "er256", ""},
        {"4k", "a000", false, "era4ka000 ", ""},
        {"32k", "18000", true, "er32k18000 ", ""},
        {"64k", "20000", false, "er64k20000 ", ""},
        {"4k", "", false, "", "Please write the address to erase"},
        {"64k", "", true, "", "Please write the address to erase"},
        {"4k", " a000", false, "", "The address to erase is not hexadecimal:  a000"},
        {"4k", "a000 er512", false, "", "The address to erase is not hexadecimal: a000 er512"},
        {"Preserve", "a000", false, "", ""},
        {"", "", false, "", ""},
    };
    for (const auto& c : cases) {
        // Starts non-empty so that a call which succeeds, or has nothing to do, must clear the old
        // text.
        QString error = "stale";
        EXPECT_EQ(eraseCommandFor(c.entry, c.address, c.workers, &error), QString::fromLatin1(c.command))
            << c.entry << " " << c.address;
        EXPECT_EQ(error, QString::fromLatin1(c.error)) << c.entry << " " << c.address;
    }
}
