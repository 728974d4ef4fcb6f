/*
 * Turns model text into one flat set of vertex and index arrays, copies them into static GL
 * buffers and draws them with a single indexed call. The stream flags steer each stage: what the
 * importer generates, which arrays are filled, which buffers exist and how attributes are
 * numbered. Set them before loading and leave them alone until release, with upload between
 * loading and drawing.
 */
#include "mesh.h"

#include "gl_api.h"
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <cstdio>

namespace vesk {
namespace {

// Leaves the new buffer bound to `kind`; for the index buffer that binding also becomes part of
// the bound vertex array.
template <typename T>
void fill_buffer(GLuint& buffer, GLenum kind, const std::vector<T>& data)
{
    glGenBuffers(1, &buffer);
    glBindBuffer(kind, buffer);
    glBufferData(kind, static_cast<GLsizeiptr>(data.size() * sizeof(T)), data.data(), GL_STATIC_DRAW);
}

// A name of 0 means nothing was created, so no GL call is made; resetting to 0 makes a second
// release harmless.
void delete_buffer(GLuint& buffer)
{
    if (buffer != 0)
        glDeleteBuffers(1, &buffer);
    buffer = 0;
}

}  // namespace

unsigned int Mesh::import_flags() const
{
    // Sorting by primitive type puts points and lines, which triangulation leaves as they are,
    // into meshes of their own.
    unsigned int flags = aiProcess_JoinIdenticalVertices | aiProcess_Triangulate | aiProcess_SortByPType;
    if (has_normals)
        flags |= aiProcess_GenSmoothNormals;
    // One importer step computes both tangents and bitangents, so either flag asks for it.
    if (has_tangents || has_bitangents)
        flags |= aiProcess_CalcTangentSpace;
    return flags;
}

void Mesh::load_from_memory(const std::string& text)
{
    // Cleared before the import, so a failed load leaves no old model behind.
    clear_arrays();

    // The importer owns the scene and frees it on return, so everything needed is copied into the
    // arrays.
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFileFromMemory(text.data(), text.size(), import_flags(), "");
    if (scene == nullptr) {
        std::puts("Can not open model");
        std::fflush(stdout);
        return;
    }

    size_t vertex_count = 0;
    size_t face_count = 0;
    for (unsigned int m = 0; m < scene->mNumMeshes; ++m) {
        vertex_count += scene->mMeshes[m]->mNumVertices;
        face_count += scene->mMeshes[m]->mNumFaces;
    }
    positions.reserve(vertex_count);
    if (has_normals)
        normals.reserve(vertex_count);
    if (has_texcoords)
        texcoords.reserve(vertex_count);
    if (has_tangents)
        tangents.reserve(vertex_count);
    if (has_bitangents)
        bitangents.reserve(vertex_count);
    // Sized in full here and then written by position through next_index, three entries for each
    // face.
    indices.assign(3 * face_count, 0);

    // A stream that is on but missing from a mesh (or a face that is not a
    // triangle) would leave the arrays inconsistent; such meshes get zero
    // vectors for the stream and only their first three corners per face.
    const auto vec3 = [](const aiVector3D* v, unsigned int i) {
        return v ? std::array<float, 3>{v[i].x, v[i].y, v[i].z} : std::array<float, 3>{0.0f, 0.0f, 0.0f};
    };
    size_t base = 0;
    size_t next_index = 0;
    for (unsigned int m = 0; m < scene->mNumMeshes; ++m) {
        const aiMesh* mesh = scene->mMeshes[m];
        for (unsigned int v = 0; v < mesh->mNumVertices; ++v) {
            positions.push_back(vec3(mesh->mVertices, v));
            if (has_normals)
                normals.push_back(vec3(mesh->mNormals, v));
            if (has_texcoords) {
                // Only the first texture coordinate set is used, and its third component is
                // dropped.
                const aiVector3D* uv = mesh->mTextureCoords[0];
                texcoords.push_back(uv ? std::array<float, 2>{uv[v].x, uv[v].y} : std::array<float, 2>{0.0f, 0.0f});
            }
            if (has_tangents)
                tangents.push_back(vec3(mesh->mTangents, v));
            if (has_bitangents)
                bitangents.push_back(vec3(mesh->mBitangents, v));
        }
        for (unsigned int f = 0; f < mesh->mNumFaces; ++f) {
            const aiFace& face = mesh->mFaces[f];
            // Face indices count from their own mesh's first vertex, so base shifts them into the
            // joined arrays: with 24 vertices before this mesh, corner 5 becomes 29. Corners a
            // point or line lacks get index 0.
            for (unsigned int c = 0; c < 3; ++c)
                indices[next_index++] = c < face.mNumIndices ? face.mIndices[c] + static_cast<unsigned int>(base) : 0;
        }
        base += mesh->mNumVertices;
    }
}

void Mesh::upload()
{
    // The program's only vertex array. It is not kept: it stays bound for the
    // whole run (draw() sets the attribute streams on it every time), and it
    // goes with the context at shutdown like the target textures, so nothing
    // ever needs its name again.
    GLuint vertex_array = 0;
    glGenVertexArrays(1, &vertex_array);
    glBindVertexArray(vertex_array);

    // Needs the vertex array bound first, since the index buffer binding is stored in it.
    fill_buffer(index_buffer, GL_ELEMENT_ARRAY_BUFFER, indices);
    fill_buffer(position_buffer, GL_ARRAY_BUFFER, positions);
    if (has_normals)
        fill_buffer(normal_buffer, GL_ARRAY_BUFFER, normals);
    if (has_tangents)
        fill_buffer(tangent_buffer, GL_ARRAY_BUFFER, tangents);
    if (has_texcoords)
        fill_buffer(texcoord_buffer, GL_ARRAY_BUFFER, texcoords);
    if (has_bitangents)
        fill_buffer(bitangent_buffer, GL_ARRAY_BUFFER, bitangents);
}

void Mesh::draw() const
{
    struct Stream {
        bool on;
        GLuint buffer;
        GLint components;
    };
    // The order here fixes the attribute numbers the shaders see. A stream that is off takes no
    // number: with normals and texture coordinates on, positions are 0, normals 1 and texture
    // coordinates 2.
    const Stream streams[] = {
        {true, position_buffer, 3},          {has_normals, normal_buffer, 3},       {has_tangents, tangent_buffer, 3},
        {has_texcoords, texcoord_buffer, 2}, {has_bitangents, bitangent_buffer, 3},
    };
    GLuint attribute = 0;
    for (const Stream& stream : streams) {
        if (!stream.on)
            continue;
        glEnableVertexAttribArray(attribute);
        // glVertexAttribPointer records the buffer bound at that moment, so this bind must come
        // first.
        glBindBuffer(GL_ARRAY_BUFFER, stream.buffer);
        glVertexAttribPointer(attribute, stream.components, GL_FLOAT, GL_FALSE, 0, nullptr);
        ++attribute;
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, index_buffer);
    // The count comes from the array in memory, so `indices` must outlive upload(); emptying it
    // would draw nothing.
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indices.size()), GL_UNSIGNED_INT, nullptr);
    for (GLuint a = 0; a < attribute; ++a)
        glDisableVertexAttribArray(a);
}

// Optional buffers are found through the flags, so these must still be as they were at upload().
void Mesh::release()
{
    delete_buffer(index_buffer);
    delete_buffer(position_buffer);
    if (has_normals)
        delete_buffer(normal_buffer);
    if (has_tangents)
        delete_buffer(tangent_buffer);
    if (has_texcoords)
        delete_buffer(texcoord_buffer);
    if (has_bitangents)
        delete_buffer(bitangent_buffer);
    clear_arrays();
}

// Empties the arrays but keeps their capacity; the stream flags and buffer names are untouched.
void Mesh::clear_arrays()
{
    indices.clear();
    positions.clear();
    normals.clear();
    texcoords.clear();
    tangents.clear();
    bitangents.clear();
}

}  // namespace vesk
