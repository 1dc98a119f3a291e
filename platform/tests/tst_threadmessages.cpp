// The launcher's listener and the updater's posts: numbers arrive in order from any number of
// posts, nothing arrives for a token nobody listens under, and the socket is the user's alone.
#include "ThreadMessages.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ThreadMessages;

TEST(ThreadMessages, PostsReachTheListenerOfTheirToken)
{
    TMessageListener listener;
    ASSERT_TRUE(listener.Listen());
    EXPECT_NE(listener.Token(), 0);
    QSignalSpy received(&listener, &TMessageListener::MessageReceived);
    EXPECT_TRUE(Post(listener.Token(), kFreshetQuit));
    EXPECT_TRUE(Post(listener.Token(), 42));
    EXPECT_TRUE(Post(listener.Token(), kFreshetTerminateApp));
    for (int i = 0; i < 300 && received.size() < 3; ++i)
        received.wait(100);
    ASSERT_EQ(received.size(), 3);
    EXPECT_EQ(received.at(0).at(0).toInt(), 1175);
    EXPECT_EQ(received.at(1).at(0).toInt(), 42);
    EXPECT_EQ(received.at(2).at(0).toInt(), 1176);

    // Two listeners never share a token; a closed one is gone, and 0 names nobody.
    TMessageListener other;
    ASSERT_TRUE(other.Listen());
    EXPECT_NE(other.Token(), listener.Token());
    const qint64 token = listener.Token();
    listener.Close();
    EXPECT_FALSE(listener.IsListening());
    EXPECT_FALSE(Post(token, kFreshetQuit));
    EXPECT_FALSE(Post(0, kFreshetQuit));
}

TEST(ThreadMessages, TheSocketIsTheUsersAlone)
{
    TMessageListener listener;
    ASSERT_TRUE(listener.Listen());
    const QFileInfo socket(ServerName(listener.Token()));
    ASSERT_TRUE(socket.exists());
    EXPECT_FALSE(socket.permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup));
}
