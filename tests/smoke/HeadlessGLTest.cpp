/*
 * Checks that a headless OpenGL context can really render, by clearing a small texture-backed
 * frame buffer and reading one pixel back.
 */
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include "support/HeadlessGL.h"

TEST(HeadlessGL, ClearsAFrameBufferAndReadsThePixelBack) {
    HeadlessGL gl;
    ASSERT_TRUE(gl.Ok()) << gl.Error();
    // epoxy reports ten times the major version plus the minor, so 33 means OpenGL 3.3.
    EXPECT_GE(epoxy_gl_version(), 33);

    GLuint tex = 0, fbo = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));

    glViewport(0, 0, 4, 4);
    glClearColor(1.0f, 0.5f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    unsigned char px[4] = {};
    glReadPixels(1, 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    EXPECT_EQ(px[0], 255);
    // 0.5 of 255 is 127.5, which may round to 127 or 128.
    EXPECT_NEAR(px[1], 128, 1);
    EXPECT_EQ(px[2], 0);
    EXPECT_EQ(px[3], 255);

    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &tex);
}
