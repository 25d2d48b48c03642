// What an editor needs to know about where it is: the tree it belongs to and the projects whose
// records its commands search. Provided once per block tree (or per standalone editor such as a
// topic description), read by the slash commands and the chips.
import { createContext, useContext, type ReactNode } from 'react';

import type { CalloutVariant } from './schema';

export type EditorContextType = 'project' | 'wiki' | 'meeting' | 'task' | 'topic';

export interface EditorSurroundings {
  contextType: EditorContextType;
  contextId: string;
  // The projects whose records the commands search and the chips resolve against: the one project
  // of a page, note, topic or the project home; every project of a task (the "Project" command
  // picks one of them).
  projectIds: string[];
  // Title of the wiki page being edited ("wiki" only): the text of the topic link a topic mention
  // adds.
  pageTitle?: string;
  // Topic descriptions and messages: the topic the reminders and deadlines they create belong to.
  topicId?: string;
}

const Surroundings = createContext<EditorSurroundings | null>(null);

export function EditorSurroundingsProvider({
  value,
  children,
}: {
  value: EditorSurroundings;
  children: ReactNode;
}) {
  return <Surroundings.Provider value={value}>{children}</Surroundings.Provider>;
}

// Null outside a provider (a read-only document shown on its own): commands then offer nothing
// that needs a project.
export function useEditorSurroundings(): EditorSurroundings | null {
  return useContext(Surroundings);
}

// What a content group's editor may ask of the block tree around it. Absent for editors that are
// not part of a tree (topic descriptions, the message composer).
export interface ContentGroupActions {
  // The content group's node and its parent block (null for a group at the root).
  groupId: string;
  blockId: string | null;
  // Adds a new block behind this group's block (Shift/Ctrl/Cmd+Enter).
  addBlockAfter(): void;
  // Sets the parent block's content to {"variant": v} (the "Panel" command).
  setBlockVariant(variant: CalloutVariant): void;
}
