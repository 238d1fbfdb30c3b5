// A framebuffer display opened in the test's own process on a FakeHolder's channel, and the
// events its waits give.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/backends/backend.h"
#include "platform/backends/framebuffer/framebuffer.h"
#include "tests/support/fake_holder.h"

namespace sweet_test {

class FramebufferTest : public ::testing::Test {
  protected:
    // Sends the first Screen (painted `rgb`) and the keymap, then opens the display on them.
    void Open(int width = 64, int height = 48, uint32_t rgb = 0x336699, int stride = 0,
              const char *layout = "us", const char *variant = "", const char *options = "") {
        ASSERT_TRUE(holder.ok());
        ASSERT_TRUE(holder.send_screen(width, height, rgb, stride, width / 2, height / 2));
        ASSERT_TRUE(holder.send_keymap(layout, variant, options));
        std::string error;
        display = plat::framebuffer::open(holder.take_drawer_end(), error);
        ASSERT_TRUE(display) << error;
    }
    // Every event waiting, taken by waits that end at once; what was drawn goes out with them.
    std::vector<plat::Event> Pump() {
        std::vector<plat::Event> out;
        plat::Event e;
        while (display->wait_event(e, plat::now_ms())) out.push_back(e);
        return out;
    }
    // The messages of one kind that came.
    std::vector<lockcore::channel::Message> Sent(lockcore::channel::Kind kind) {
        for (lockcore::channel::Message &m : holder.take()) holder.seen.push_back(std::move(m));
        std::vector<lockcore::channel::Message> out;
        for (auto it = holder.seen.begin(); it != holder.seen.end();)
            if (it->kind == kind) {
                out.push_back(std::move(*it));
                it = holder.seen.erase(it);
            } else {
                ++it;
            }
        return out;
    }

    FakeHolder holder;
    std::unique_ptr<plat::Backend> display;
};

}  // namespace sweet_test
