#pragma once
#include <array>
#include <string>
#include <vector>

namespace vesk {

// An indexed triangle mesh imported from model text with Assimp and drawn from
// static buffers. Positions are always loaded; set the optional stream flags
// before load_from_memory. Stream attributes are numbered from 0 (positions)
// upwards in the order normals, tangents, texture coordinates, bitangents,
// counting only the streams that are on.
class Mesh {
public:
    Mesh() = default;
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

    // Replaces the arrays with the meshes of `text`. On an import failure
    // prints "Can not open model" and leaves the arrays empty.
    void load_from_memory(const std::string& text);
    // Creates the vertex array and the buffers and fills them (needs a context).
    void upload();
    // Draws every triangle with the program the caller installed.
    void draw() const;
    // Deletes the GL buffers (needs the context) and frees the arrays.
    void release();

    // The importer's post-processing flags for the current stream flags.
    unsigned int import_flags() const;

    unsigned int index_buffer = 0;
    unsigned int position_buffer = 0;
    unsigned int normal_buffer = 0;
    unsigned int tangent_buffer = 0;
    unsigned int bitangent_buffer = 0;
    unsigned int texcoord_buffer = 0;

    std::vector<unsigned int> indices;
    std::vector<std::array<float, 3>> positions;
    std::vector<std::array<float, 3>> normals;
    std::vector<std::array<float, 2>> texcoords;
    std::vector<std::array<float, 3>> tangents;
    std::vector<std::array<float, 3>> bitangents;

    bool has_normals = false;
    bool has_texcoords = false;
    bool has_tangents = false;
    bool has_bitangents = false;

private:
    void clear_arrays();
};

}  // namespace vesk
