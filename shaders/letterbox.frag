#version 330 core
// Shows the finished 1920x1080 picture in a window of another size. The host
// sets the viewport to the picture's rectangle in the window, so the quad's
// texture coordinate runs from 0 to 1 across the picture; the texture's
// filter does the scaling.
uniform sampler2D picture;

in vec2 texcoord;

layout(location = 0) out vec4 fragColor;

void main()
{
    fragColor = vec4(texture(picture, texcoord).rgb, 1.0);
}
