// The catalogue's IndexNow endpoint list.
#include "gtest_qt.h"
#include "indexnow/endpointlist.h"

#include <gtest/gtest.h>

TEST(IndexNowEndpointList, ReadsNameAndAddressPerLine)
{
    const IndexNowEndpointList list = ReadIndexNowEndpoints("IndexNow,https://api.example\r\n"
                                                            "\r\n"
                                                            "\"Search, Inc.\",https://search.example/,extra\r\n"
                                                            "Local test,http://127.0.0.1:8765");
    ASSERT_EQ(list.endpoints.size(), 3);
    EXPECT_EQ(list.endpoints[0].name, "IndexNow");
    EXPECT_EQ(list.endpoints[0].base, "https://api.example");
    EXPECT_EQ(list.endpoints[1].name, "Search, Inc.");
    EXPECT_EQ(list.endpoints[2].base, "http://127.0.0.1:8765");
    EXPECT_TRUE(list.skipped.isEmpty());
    EXPECT_TRUE(list.problem.isEmpty());
}

TEST(IndexNowEndpointList, LeavesOutLinesThatAreNotEndpoints)
{
    struct Case {
        QByteArray line;
        const char *reasonPart;
    };
    const Case cases[] = {
        {"Only a name", "does not hold a name and an address"},
        {",https://api.example", "does not hold a name and an address"},
        {"Files,file:///etc/passwd", "not a web address"},
        {"Script,javascript:alert(1)", "not a web address"},
        {"Query,https://api.example/?x=1", "not a web address"},
        {"User,https://user:pw@api.example", "not a web address"},
        {"IndexNow,https://other.example", "listed already"},
        {"Tab\t.\x12\x12,https://control.example", "control characters"},
    };
    for (const Case &c : cases) {
        const IndexNowEndpointList list = ReadIndexNowEndpoints("IndexNow,https://api.example\n" + c.line + "\n");
        EXPECT_EQ(list.endpoints.size(), 1) << c.line.toStdString();
        ASSERT_EQ(list.skipped.size(), 1) << c.line.toStdString();
        EXPECT_EQ(list.skipped[0].line, 2);
        EXPECT_TRUE(list.skipped[0].reason.contains(QString::fromLatin1(c.reasonPart)))
            << list.skipped[0].reason.toStdString();
    }
}

TEST(IndexNowEndpointList, BoundedAndTextOnly)
{
    QByteArray many;
    for (int i = 0; i < kMaxIndexNowEndpoints + 5; ++i)
        many += "E" + QByteArray::number(i) + ",https://e" + QByteArray::number(i) + ".example\n";
    const IndexNowEndpointList list = ReadIndexNowEndpoints(many);
    EXPECT_EQ(list.endpoints.size(), kMaxIndexNowEndpoints);
    EXPECT_TRUE(list.cut);
    const IndexNowEndpointList binary = ReadIndexNowEndpoints(QByteArray("\0\1\2\3", 4));
    EXPECT_TRUE(binary.endpoints.isEmpty());
    EXPECT_FALSE(binary.problem.isEmpty());
    EXPECT_TRUE(ReadIndexNowEndpoints("").endpoints.isEmpty());
}
